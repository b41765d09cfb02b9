#!/usr/bin/env bash
# The real tavrosel-exam.exe under wine on each way of drawing, on the display and wine prefix
# that scripts/windows_test.sh set up (DISPLAY with a window manager, WINEPREFIX, a warm
# wineserver):
# - "--renderer=cpu" draws the home screen on the CPU into a DIB section, and its screenshot (the
#   pointer over a button: a hover look drawn after the first frame, so only changed regions go
#   out) matches the OpenGL path's ("--renderer=gl", wine's OpenGL on Mesa) within
#   anti-aliasing noise;
# - when no OpenGL 3 context can be made (TAVROSEL_TEST_REFUSE_GL), the client opens on the CPU
#   path as its second attempt and draws the same picture;
# - the activity log says which way was taken, and why.
# Usage: render_paths_test.sh <tavrosel-exam.exe> <close_window> <compare_screenshots>
# RENDER_SCREENSHOTS=<folder> keeps the screenshots.
set -u

EXAM=$1
CLOSE=$2
COMPARE=$3
TITLE='Tavrosel Exam Browser'

. "$(dirname "$0")/../smoke/xvfb_session.sh"
. "$(dirname "$0")/wine_session.sh"
require_tools xdotool import convert
: "${WINEPREFIX:?run by scripts/windows_test.sh}"
: "${DISPLAY:?run by scripts/windows_test.sh}"
WORK=$(mktemp -d)
trap cleanup EXIT

find_window() { xdotool search --onlyvisible --name "^${TITLE}\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(find_window)" ]; }
activity_log() {
    find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/TavroselExamZembra/activity_log.json' \
        2>/dev/null | head -n 1
}
# Whether a RENDERER entry stamped at or after second $1 is in the log. Counted by stamp, not by
# number: the log keeps its last 250 entries, so a new line can push an old RENDERER line out.
renderer_since() {
    local log
    log=$(activity_log)
    [ -n "$log" ] || return 1
    grep -o '"timestamp_secs":[0-9]*,"category":"RENDERER"' "$log" | sed 's/[^0-9]//g' |
        awk -v t="$1" '$1 >= t { found = 1 } END { exit !found }'
}

# run NAME [ENV=VALUE...] -- [ARGS...]: starts the client, waits for its window and its
# activity-log line, puts the pointer on the token button, takes a screenshot of the window
# (NAME.ppm) and closes it.
run() {
    local name=$1
    shift
    local envs=()
    while [ "$1" != "--" ]; do
        envs+=("$1")
        shift
    done
    shift
    local started
    started=$(date +%s)
    # Nothing listens on port 9: the server probes fail at once, the same way in every run.
    env "${envs[@]}" "$WINE" "$EXAM" --windowed --base-url http://127.0.0.1:9 "$@" \
        >"$WORK/$name.log" 2>&1 &
    local pid=$!
    track "$pid"
    # Generous: under wine on a loaded machine the GL path on llvmpipe once took over 30 s to log
    # its choice; a slow start is not what this test is about.
    wait_for 1200 has_window || fail "$name: no window titled '$TITLE' appeared"
    if ! wait_for 900 renderer_since "$started"; then
        kill -0 "$pid" 2>/dev/null && echo "$name: the client is still running" ||
            echo "$name: the client has ended"
        echo "---- the activity log's last entries"
        tail -c 1500 "$(activity_log)" 2>/dev/null
        echo
        fail "$name: no RENDERER entry in the activity log"
    fi
    local window
    window=$(find_window)
    sleep 2
    # The token button, relative to the window's inner area.
    xdotool mousemove --window "$window" 560 388
    sleep 2
    import -window "$window" "$WORK/$name.png" || fail "$name: screenshot failed"
    convert "$WORK/$name.png" "ppm:$WORK/$name.ppm" || fail "$name: conversion failed"
    [ -n "${RENDER_SCREENSHOTS:-}" ] && cp "$WORK/$name.png" "$RENDER_SCREENSHOTS/windows-$name.png"
    xdotool mousemove 0 0
    "$CLOSE" "$window" || fail "$name: could not send the close request"
    wait_for 300 bash -c "! kill -0 $pid 2>/dev/null" || fail "$name: client did not end"
    wait "$pid"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "$name: the client ended with $rc"
    LINE=$(grep -o '"RENDERER","message":"[^"]*"' "$(activity_log)" | tail -n 1)
    echo "$name: $LINE"
}

expect_line() {
    local name=$1 pattern=$2
    grep -q -- "$pattern" <<<"$LINE" || fail "$name: the activity log says $LINE"
}

run gl -- --renderer=gl
expect_line gl 'Antarmuka digambar dengan OpenGL ('
run cpu -- --renderer=cpu
expect_line cpu 'Antarmuka digambar oleh CPU tanpa OpenGL (memori bersama)"'
OUT=$("$COMPARE" "$WORK/gl.ppm" "$WORK/cpu.ppm") || fail "the CPU picture differs from the GL one: $OUT"
echo "gl against cpu: $OUT"
convert "$WORK/cpu.png" -crop 1x1+560+370 -format '%[hex:p{0,0}]' info: | grep -qi '^F8FAFC' ||
    fail "the token button shows no hover look in the CPU picture"

run refused TAVROSEL_TEST_REFUSE_GL=1 --
expect_line refused 'oleh CPU tanpa OpenGL (memori bersama); percobaan sebelumnya: Gagal membuka jendela OpenGL: konteks OpenGL 3 ditolak'
OUT=$("$COMPARE" "$WORK/cpu.ppm" "$WORK/refused.ppm") || fail "the fall-back draws another picture: $OUT"

echo "OK: under wine the CPU path draws the home screen as the GL path does, and is taken when" \
    "no OpenGL 3 context can be made"
