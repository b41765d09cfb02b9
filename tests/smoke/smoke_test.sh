#!/usr/bin/env bash
# Starts the real client against the demo server on a private Xvfb display and checks that
# - a window titled "Tavrosel Exam Browser" appears and shows more than one flat colour,
# - a second start in the same session hands over and exits 0 without a second window,
# - closing the window ends the client with exit code 0,
# - the end of the session (SIGTERM) runs the exit steps: the machine-wide session file goes and
#   the client ends with exit code 0 instead of being killed.
# Usage: smoke_test.sh <tavrosel-exam> <tavrosel-demo-server> <close_window>
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing. SMOKE_SCREENSHOT=<file> keeps
# the screenshot.
set -u

EXAM=$1
SERVER=$2
CLOSE=$3
TITLE='Tavrosel Exam Browser'

. "$(dirname "$0")/xvfb_session.sh"
require_tools Xvfb xdotool import convert
start_session

# ---- demo server ----
"$SERVER" --port 0 >"$WORK/server.log" 2>&1 &
track $!
wait_for 100 grep -q '^ORIGIN=' "$WORK/server.log" || fail "demo server printed no origin"
ORIGIN=$(sed -n 's/^ORIGIN=//p' "$WORK/server.log")

# ---- first copy ----
"$EXAM" --windowed --base-url "$ORIGIN" >"$WORK/exam.log" 2>&1 &
EXAM_PID=$!
track "$EXAM_PID"
find_windows() { xdotool search --name "^${TITLE}\$" 2>/dev/null; }
has_window() { [ -n "$(find_windows)" ]; }
wait_for 300 has_window || fail "no window titled '$TITLE' appeared"
WINDOW=$(find_windows | head -n 1)
kill -0 "$EXAM_PID" 2>/dev/null || fail "client ended right after opening its window"
sleep 1 # a few frames

import -window root "$WORK/shot.png" || fail "screenshot failed"
COLOURS=$(convert "$WORK/shot.png" -format '%k' info:)
[ -n "${SMOKE_SCREENSHOT:-}" ] && cp "$WORK/shot.png" "$SMOKE_SCREENSHOT"
[ "${COLOURS:-0}" -gt 1 ] || fail "screenshot is one flat colour"

# ---- second copy hands over ----
# Without a window manager an unmapped window is the closest thing to a minimised one: the
# hand-over must map it again.
viewable() { xwininfo -id "$WINDOW" 2>/dev/null | grep -q 'Map State: IsViewable'; }
xdotool windowunmap "$WINDOW" || fail "could not unmap the window"
wait_for 50 bash -c "! xwininfo -id $WINDOW | grep -q IsViewable" || fail "window stayed mapped"
"$EXAM" --windowed --base-url "$ORIGIN" >"$WORK/second.log" 2>&1 &
SECOND_PID=$!
track "$SECOND_PID"
wait_for 200 bash -c "! kill -0 $SECOND_PID 2>/dev/null" || {
    kill "$SECOND_PID"
    fail "second copy did not end"
}
wait "$SECOND_PID"
SECOND_RC=$?
[ "$SECOND_RC" -eq 0 ] || fail "second copy exited with $SECOND_RC"
COUNT=$(find_windows | wc -l)
[ "$COUNT" -eq 1 ] || fail "expected one window, found $COUNT"
kill -0 "$EXAM_PID" 2>/dev/null || fail "first copy ended during the hand-over"
wait_for 50 viewable || fail "second copy did not bring the first copy's window back"

# ---- close ----
"$CLOSE" "$WINDOW" || fail "could not send the close request"
wait_for 300 bash -c "! kill -0 $EXAM_PID 2>/dev/null" || fail "client did not end after close"
wait "$EXAM_PID"
EXAM_RC=$?
[ "$EXAM_RC" -eq 0 ] || fail "client exited with $EXAM_RC"

# ---- the end of the session ----
# As if an exam ran: the exit steps must remove the machine-wide session file.
"$EXAM" --windowed --base-url "$ORIGIN" >"$WORK/session_end.log" 2>&1 &
END_PID=$!
track "$END_PID"
wait_for 300 has_window || fail "no window for the session-end check"
SESSION_FILE="$ProgramData/TavroselExamBrowser/active_session.json"
mkdir -p "$(dirname "$SESSION_FILE")"
echo '{"code":"UTS-MTK-10","engine":"windows_zembra","updated_at":1}' >"$SESSION_FILE"
kill -TERM "$END_PID"
wait_for 100 bash -c "! kill -0 $END_PID 2>/dev/null" || fail "client did not end after SIGTERM"
wait "$END_PID"
END_RC=$?
[ "$END_RC" -eq 0 ] || fail "SIGTERM ended the client with $END_RC, not through its exit steps"
[ ! -e "$SESSION_FILE" ] || fail "active_session.json left behind after SIGTERM"
grep -q SESSION_END "$LOCALAPPDATA/TavroselExamZembra/activity_log.json" ||
    fail "no SESSION_END entry in the activity log"

echo "OK: window shown ($COLOURS colours), second copy handed over, closed with exit code 0," \
    "session end ran the exit steps"
