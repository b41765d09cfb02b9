#!/usr/bin/env bash
# Starts the real client against the demo server on a private Xvfb display and checks that
# - a window titled "Tavrosel Exam Browser" appears and shows more than one flat colour,
# - a second start in the same session hands over and exits 0 without a second window,
# - closing the window ends the client with exit code 0.
# Usage: smoke_test.sh <tavrosel-exam> <tavrosel-demo-server> <close_window>
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing. SMOKE_SCREENSHOT=<file> keeps
# the screenshot.
set -u

EXAM=$1
SERVER=$2
CLOSE=$3
TITLE='Tavrosel Exam Browser'

for tool in Xvfb xdotool import convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

WORK=$(mktemp -d)
XVFB_PID=""
SERVER_PID=""
EXAM_PID=""
cleanup() {
    for pid in "$EXAM_PID" "$SERVER_PID" "$XVFB_PID"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$WORK"/*.log; do
        [ -f "$log" ] && { echo "---- $(basename "$log")"; tail -n 40 "$log"; }
    done
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# ---- private display and session ----
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_for 100 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$WORK/display")"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
mkdir -m 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run"
export LOCALAPPDATA="$WORK/localappdata"
export ProgramData="$WORK/programdata"
mkdir -p "$LOCALAPPDATA" "$ProgramData"
unset TAVROSEL_BASE_URL

# ---- demo server ----
"$SERVER" --port 0 >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
wait_for 100 grep -q '^ORIGIN=' "$WORK/server.log" || fail "demo server printed no origin"
ORIGIN=$(sed -n 's/^ORIGIN=//p' "$WORK/server.log")

# ---- first copy ----
"$EXAM" --windowed --base-url "$ORIGIN" >"$WORK/exam.log" 2>&1 &
EXAM_PID=$!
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
EXAM_PID=""
[ "$EXAM_RC" -eq 0 ] || fail "client exited with $EXAM_RC"

echo "OK: window shown ($COLOURS colours), second copy handed over, closed with exit code 0"
