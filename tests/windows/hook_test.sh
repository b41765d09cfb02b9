#!/usr/bin/env bash
# The lockdown of the Win32 platform under wine, on the display and prefix that
# scripts/windows_test.sh set up: the low-level hook swallows Alt+Tab, the Windows key, Alt+F4
# and Ctrl+Esc sent by xdotool (XTEST, so the events come in like a real keyboard's), key-ups
# included, while another wine program has the focus: it receives none of them, an ordinary key
# still reaches it, and the violation count rises by exactly the swallowed presses. The window is
# maximised and topmost while the lockdown is on, and after kiosk_off no longer topmost but
# still maximised.
# Usage: hook_test.sh <kiosk_probe.exe> <key_receiver.exe>
set -u

PROBE=$1
RECEIVER=$2

. "$(dirname "$0")/../smoke/xvfb_session.sh"
. "$(dirname "$0")/wine_session.sh"
require_tools xdotool
: "${WINEPREFIX:?run by scripts/windows_test.sh}"
: "${DISPLAY:?run by scripts/windows_test.sh}"
WORK=$(mktemp -d)
trap cleanup EXIT
win() { echo "Z:$1"; }

"$WINE" "$RECEIVER" "$(win "$WORK/keys.log")" "$(win "$WORK/stop")" >"$WORK/receiver.log" 2>&1 &
track $!
wait_for 300 grep -q '^ready' "$WORK/keys.log" || fail "the receiver did not start"
"$WINE" "$PROBE" "$(win "$WORK/status")" "$(win "$WORK/stop")" >"$WORK/probe.log" 2>&1 &
PROBE_PID=$!
track "$PROBE_PID"
wait_for 300 grep -q '^ready' "$WORK/status" || fail "the probe did not start"
READY=$(cat "$WORK/status")
case "$READY" in
*"hook=1 topmost=1 maximized=1"*) ;;
*) fail "after kiosk_on: $READY" ;;
esac

RECEIVER_WINDOW=$(xdotool search --name '^Tavrosel Key Receiver$' | head -n 1)
[ -n "$RECEIVER_WINDOW" ] || fail "no receiver window"
xdotool windowactivate --sync "$RECEIVER_WINDOW" ||
    fail "could not focus the receiver"
sleep 0.5

# An ordinary key goes through; then the four combinations; then a marker.
xdotool key --delay 150 a
wait_for 50 grep -q '^up A$' "$WORK/keys.log" || fail "an ordinary key did not reach the receiver"
xdotool key --delay 150 alt+Tab super alt+F4 ctrl+Escape
xdotool key --delay 150 b
wait_for 50 grep -q '^up B$' "$WORK/keys.log" || fail "the marker key did not arrive"
sleep 0.3

for key in TAB F4 ESCAPE LWIN RWIN; do
    if grep -q " $key\$" "$WORK/keys.log"; then
        fail "the receiver got $key: $(grep " $key\$" "$WORK/keys.log" | tr '\n' ' ')"
    fi
done
grep -q '^close' "$WORK/keys.log" && fail "Alt+F4 asked the receiver to close"
COUNT=$(sed -n 's/^count=//p' "$WORK/status")
[ "$COUNT" = "4" ] || fail "violation count is '${COUNT}', expected 4 (status: $(cat "$WORK/status"))"

touch "$WORK/stop"
wait_for 100 grep -q '^off' "$WORK/status" || fail "the probe did not switch the lockdown off"
OFF=$(cat "$WORK/status")
case "$OFF" in
*"hook=0 topmost=0 maximized=1 count=4"*) ;;
*) fail "after kiosk_off: $OFF" ;;
esac
wait "$PROBE_PID" || fail "the probe failed"

echo "OK: $READY; 4 presses swallowed with their releases, the receiver saw only its own keys;" \
    "$OFF"
