#!/usr/bin/env bash
# A fatal message of the client (a GUI program: its error output reaches nobody) under wine, on
# the display and prefix that scripts/windows_test.sh set up: a message box titled "Tavrosel Exam
# Browser" appears, the program waits for it, and once it is confirmed the program ends.
# Usage: fatal_message_test.sh <fatal_message_probe.exe>
set -u

PROBE=$1
TITLE='Tavrosel Exam Browser'

. "$(dirname "$0")/../smoke/xvfb_session.sh"
. "$(dirname "$0")/wine_session.sh"
require_tools xdotool
: "${WINEPREFIX:?run by scripts/windows_test.sh}"
: "${DISPLAY:?run by scripts/windows_test.sh}"
WORK=$(mktemp -d)
trap cleanup EXIT

"$WINE" "$PROBE" "Tavrosel Exam: Gagal membuka jendela OpenGL: uji" >"$WORK/probe.log" 2>&1 &
PID=$!
track "$PID"
find_box() { xdotool search --name "^${TITLE}\$" 2>/dev/null | head -n 1; }
wait_for 300 bash -c "[ -n \"\$(xdotool search --name '^${TITLE}\$' 2>/dev/null)\" ]" ||
    fail "no message box titled '$TITLE' appeared"
sleep 1
kill -0 "$PID" 2>/dev/null || fail "the program ended without waiting for the message to be read"
# The box has the focus as a modal dialog does; Return presses its only button (OK), as a user
# would. Keys go in through XTEST: wine ignores keys sent to a window directly.
BOX=$(find_box)
xdotool windowactivate --sync "$BOX" >/dev/null 2>&1 || true
xdotool key Return || fail "could not press Return"
wait_for 100 bash -c "! kill -0 $PID 2>/dev/null" || fail "the program did not end after OK"
wait "$PID"
RC=$?
[ "$RC" -eq 3 ] || fail "the program ended with $RC, not 3"
echo "OK: the fatal message came as a message box and the program waited for it"
