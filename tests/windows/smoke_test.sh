#!/usr/bin/env bash
# The real tavrosel-exam.exe under wine against the Linux demo server, on the display and wine
# prefix that scripts/windows_test.sh set up (DISPLAY, WINEPREFIX, a warm wineserver):
# - a window titled "Tavrosel Exam Browser" appears and shows more than one flat colour,
# - the token UTS-MTK-10 given on the command line reaches the CBT login (the login screen's own
#   request for that token arrives at the server),
# - a second start hands over (exit 0, the first window shown again, no second window),
# - closing the window ends the client with exit code 0,
# - the end of the session runs the exit steps inside the window procedure: WM_QUERYENDSESSION is
#   answered TRUE at once, WM_ENDSESSION FALSE changes nothing, and by the time WM_ENDSESSION TRUE
#   returns the machine-wide session file is gone and SESSION_END is in the activity log.
# Usage: smoke_test.sh <tavrosel-exam.exe> <tavrosel-demo-server> <close_window>
#   <session_end_sender.exe>
# SMOKE_SCREENSHOT=<file> keeps the screenshot.
set -u

EXAM=$1
SERVER=$2
CLOSE=$3
SENDER=$4
TITLE='Tavrosel Exam Browser'

. "$(dirname "$0")/../smoke/xvfb_session.sh"
. "$(dirname "$0")/wine_session.sh"
require_tools xdotool xwininfo import convert
: "${WINEPREFIX:?run by scripts/windows_test.sh}"
: "${DISPLAY:?run by scripts/windows_test.sh}"
WORK=$(mktemp -d)
trap cleanup EXIT

"$SERVER" --port 0 --log-requests >"$WORK/server.log" 2>&1 &
track $!
wait_for 100 grep -q '^ORIGIN=' "$WORK/server.log" || fail "demo server printed no origin"
ORIGIN=$(sed -n 's/^ORIGIN=//p' "$WORK/server.log")

# ---- first copy ----
"$WINE" "$EXAM" --windowed --base-url "$ORIGIN" --token UTS-MTK-10 >"$WORK/exam.log" 2>&1 &
EXAM_PID=$!
track "$EXAM_PID"
find_windows() { xdotool search --name "^${TITLE}\$" 2>/dev/null; }
has_window() { [ -n "$(find_windows)" ]; }
wait_for 600 has_window || fail "no window titled '$TITLE' appeared"
WINDOW=$(find_windows | head -n 1)
wait_for 300 grep -q '^REQUEST GET /cbt/login?code=UTS-MTK-10&format=json$' "$WORK/server.log" ||
    fail "the token did not reach the CBT login"
kill -0 "$EXAM_PID" 2>/dev/null || fail "client ended after opening its window"
sleep 2 # the login screen's frames

import -window root "$WORK/shot.png" || fail "screenshot failed"
COLOURS=$(convert "$WORK/shot.png" -format '%k' info:)
[ -n "${SMOKE_SCREENSHOT:-}" ] && cp "$WORK/shot.png" "$SMOKE_SCREENSHOT"
[ "${COLOURS:-0}" -gt 1 ] || fail "screenshot is one flat colour"

# ---- second copy hands over ----
# Minimised through the window manager, so that wine sees it iconic; the hand-over's SW_RESTORE
# must show it again.
viewable() { xwininfo -id "$WINDOW" 2>/dev/null | grep -q 'Map State: IsViewable'; }
xdotool windowminimize "$WINDOW" || fail "could not minimise the window"
wait_for 50 bash -c "! xwininfo -id $WINDOW | grep -q IsViewable" || fail "window stayed shown"
"$WINE" "$EXAM" --windowed --base-url "$ORIGIN" >"$WORK/second.log" 2>&1 &
SECOND_PID=$!
track "$SECOND_PID"
wait_for 300 bash -c "! kill -0 $SECOND_PID 2>/dev/null" || fail "second copy did not end"
wait "$SECOND_PID"
SECOND_RC=$?
[ "$SECOND_RC" -eq 0 ] || fail "second copy exited with $SECOND_RC"
COUNT=$(find_windows | wc -l)
[ "$COUNT" -eq 1 ] || fail "expected one window, found $COUNT"
kill -0 "$EXAM_PID" 2>/dev/null || fail "first copy ended during the hand-over"
wait_for 100 viewable || fail "second copy did not bring the first copy's window back"

# ---- close ----
"$CLOSE" "$WINDOW" || fail "could not send the close request"
wait_for 300 bash -c "! kill -0 $EXAM_PID 2>/dev/null" || fail "client did not end after close"
wait "$EXAM_PID"
EXAM_RC=$?
[ "$EXAM_RC" -eq 0 ] || fail "client exited with $EXAM_RC"

# ---- the end of the session ----
# As if an exam ran: the exit steps must remove the machine-wide session file before the window
# procedure returns, since Windows may end the process right then.
"$WINE" "$EXAM" --windowed --base-url "$ORIGIN" >"$WORK/session_end.log" 2>&1 &
END_PID=$!
track "$END_PID"
wait_for 600 has_window || fail "no window for the session-end check"
SESSION_FILE="$WINEPREFIX/drive_c/ProgramData/TavroselExamBrowser/active_session.json"
WIN_SESSION_FILE='C:\ProgramData\TavroselExamBrowser\active_session.json'
mkdir -p "$(dirname "$SESSION_FILE")"
echo '{"code":"UTS-MTK-10","engine":"windows_zembra","updated_at":1}' >"$SESSION_FILE"
send() { "$WINE" "$SENDER" "$TITLE" "$@" 2>/dev/null | tr -d '\r'; }
OUT=$(send query)
[ "$OUT" = "answer=1" ] || fail "WM_QUERYENDSESSION: $OUT"
OUT=$(send end-false "$WIN_SESSION_FILE")
[ "$OUT" = "$(printf 'answer=0\npresent %s' "$WIN_SESSION_FILE")" ] || fail "WM_ENDSESSION FALSE: $OUT"
kill -0 "$END_PID" 2>/dev/null || fail "client ended after WM_ENDSESSION FALSE"
OUT=$(send end-true "$WIN_SESSION_FILE")
[ "$OUT" = "$(printf 'answer=0\nabsent %s' "$WIN_SESSION_FILE")" ] ||
    fail "WM_ENDSESSION TRUE returned before the exit steps ran: $OUT"
LOG=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/TavroselExamZembra/activity_log.json' |
    head -n 1)
[ -n "$LOG" ] || fail "no activity log in the wine prefix"
grep -q SESSION_END "$LOG" || fail "no SESSION_END entry in the activity log"
# Wine, unlike Windows, lets the process live on: it closes its window by itself.
wait_for 300 bash -c "! kill -0 $END_PID 2>/dev/null" || fail "client did not end after the session"
wait "$END_PID"
END_RC=$?
[ "$END_RC" -eq 0 ] || fail "client exited with $END_RC after the session end"

echo "OK: window shown ($COLOURS colours), CBT login for UTS-MTK-10 reached, second copy" \
    "handed over, closed with exit code 0, session end ran the exit steps in the window procedure"
