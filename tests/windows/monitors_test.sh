#!/usr/bin/env bash
# Two monitors under wine: on a two-screen Xvfb (Xinerama) the Win32 platform counts 2, the
# entry submission's monitor gate refuses with the "Terdeteksi Layar Ganda" text, and the real
# client given a start-up token asks the server for nothing about it (its probes do arrive).
# Runs on a display and a wine prefix of its own: wine keeps the monitor layout of the display it
# started with, so the shared prefix of the other tests would still see one monitor.
# Usage: monitors_test.sh <monitor_probe.exe> <tavrosel-exam.exe> <tavrosel-demo-server> <prefix>
set -u

PROBE=$1
EXAM=$2
SERVER=$3
PREFIX=$4

. "$(dirname "$0")/../smoke/xvfb_session.sh"
. "$(dirname "$0")/wine_session.sh"
require_tools Xvfb
WORK=$(mktemp -d)
stop_all() {
    wine_stop
    cleanup
}
trap stop_all EXIT
Xvfb -displayfd 3 +xinerama -screen 0 1024x768x24 -screen 1 1024x768x24 -nolisten tcp \
    3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
track $!
wait_for 100 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$WORK/display")"
wine_prefix "$PREFIX" || fail "wine prefix not made"
wine_start

OUT=$("$WINE" "$PROBE" 2>/dev/null | tr -d '\r')
echo "$OUT" | grep -q '^monitors=2 proceed=0$' || fail "probe: $OUT"
echo "$OUT" | grep -q '^title=Terdeteksi Layar Ganda$' || fail "probe: $OUT"
echo "$OUT" | grep -q '^message=Aplikasi mendeteksi 2 monitor atau proyektor' || fail "probe: $OUT"

"$SERVER" --port 0 --log-requests >"$WORK/server.log" 2>&1 &
track $!
wait_for 100 grep -q '^ORIGIN=' "$WORK/server.log" || fail "demo server printed no origin"
ORIGIN=$(sed -n 's/^ORIGIN=//p' "$WORK/server.log")
"$WINE" "$EXAM" --base-url "$ORIGIN" --token UTS-MTK-10 >"$WORK/exam.log" 2>&1 &
track $!
# The start-up probes come after the token's submission, so once the ping has arrived the token
# would have been resolved already.
wait_for 600 grep -q '^REQUEST GET /api/report-error/ping' "$WORK/server.log" ||
    fail "the client did not reach the server"
sleep 2
if grep -q 'UTS-MTK-10' "$WORK/server.log"; then
    fail "the token was resolved with two monitors: $(grep UTS-MTK-10 "$WORK/server.log")"
fi
echo "OK: 2 monitors counted, the entry gate refused, the start-up token was not resolved"
