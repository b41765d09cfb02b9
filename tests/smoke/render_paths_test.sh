#!/usr/bin/env bash
# The real client on each way of drawing, on a private Xvfb display (Mesa's llvmpipe, a software
# OpenGL renderer):
# - "--renderer=gl" draws with OpenGL even on a software renderer, and wins over config.json's
#   "renderer": "cpu"; its context comes from EGL, or from GLX when EGL has no driver;
# - config.json's "renderer": "cpu" alone draws on the CPU, without OpenGL;
# - their screenshots of the home screen, with the pointer over a button (a hover look drawn after
#   the first frame, so the CPU path shows changed regions only), match within anti-aliasing
#   noise;
# - without a choice the client declines the software OpenGL renderer and draws on the CPU, and
#   when no OpenGL 3 context can be made (TAVROSEL_TEST_REFUSE_GL) it draws on the CPU as its
#   second attempt;
# - the activity log says which way was taken, and why.
# Usage: render_paths_test.sh <tavrosel-exam> <compare_screenshots>
# RENDER_SCREENSHOTS=<folder> keeps the screenshots.
set -u

EXAM=$1
COMPARE=$2
TITLE='Tavrosel Exam Browser'

. "$(dirname "$0")/xvfb_session.sh"
require_tools Xvfb xdotool import convert
start_session
DATA="$LOCALAPPDATA/TavroselExamZembra"
LOG="$DATA/activity_log.json"
mkdir -p "$DATA"

find_window() { xdotool search --name "^${TITLE}\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(find_window)" ]; }
renderer_lines() { grep -o '"RENDERER","message":"[^"]*"' "$LOG" 2>/dev/null | wc -l; }
renderer_lines_above() { [ "$(renderer_lines)" -gt "$1" ]; }
last_renderer_line() { grep -o '"RENDERER","message":"[^"]*"' "$LOG" | tail -n 1; }

# run NAME CONFIG_RENDERER [ENV=VALUE...] -- [ARGS...]: starts the client, waits for its window
# and its activity-log line, puts the pointer on the token button, takes a screenshot of the
# window (NAME.ppm) and ends it with SIGTERM.
run() {
    local name=$1 setting=$2
    shift 2
    local envs=()
    while [ "$1" != "--" ]; do
        envs+=("$1")
        shift
    done
    shift
    if [ -n "$setting" ]; then
        printf '{"base_url": "http://127.0.0.1:9", "zoom_scale": 1.05, "renderer": "%s"}' \
            "$setting" >"$DATA/config.json"
    else
        rm -f "$DATA/config.json"
    fi
    local before
    before=$(renderer_lines)
    xdotool mousemove 5 5
    # Nothing listens on port 9: the server probes fail at once, the same way in every run.
    env "${envs[@]}" "$EXAM" --windowed --base-url http://127.0.0.1:9 "$@" \
        >"$WORK/$name.log" 2>&1 &
    local pid=$!
    track "$pid"
    wait_for 300 has_window || fail "$name: no window titled '$TITLE' appeared"
    wait_for 100 renderer_lines_above "$before" ||
        fail "$name: no RENDERER entry in the activity log"
    local window
    window=$(find_window)
    sleep 1
    # The window sits at the origin (no window manager); the token button is at 560, 388.
    xdotool mousemove 560 388
    sleep 1.5
    import -window "$window" "$WORK/$name.png" || fail "$name: screenshot failed"
    convert "$WORK/$name.png" "ppm:$WORK/$name.ppm" || fail "$name: conversion failed"
    [ -n "${RENDER_SCREENSHOTS:-}" ] && cp "$WORK/$name.png" "$RENDER_SCREENSHOTS/"
    kill -TERM "$pid"
    wait "$pid"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "$name: the client ended with $rc"
    LINE=$(last_renderer_line)
    echo "$name: $LINE"
}

expect_line() {
    local name=$1 pattern=$2
    grep -q -- "$pattern" <<<"$LINE" || fail "$name: the activity log says $LINE"
}

run gl cpu -- --renderer=gl
expect_line gl 'Antarmuka digambar dengan OpenGL (llvmpipe.*, EGL)"'
# No EGL driver to be found (glvnd reads its vendors from this list): the context comes from GLX,
# and the log says why.
run glx cpu __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/egl_vendor.json -- --renderer=gl
expect_line glx 'Antarmuka digambar dengan OpenGL (llvmpipe.*, GLX; EGL gagal: '
run cpu cpu --
expect_line cpu 'Antarmuka digambar oleh CPU tanpa OpenGL (memori bersama)"'

OUT=$("$COMPARE" "$WORK/gl.ppm" "$WORK/cpu.ppm") || fail "the CPU picture differs from the GL one: $OUT"
echo "gl against cpu: $OUT"
OUT=$("$COMPARE" "$WORK/glx.ppm" "$WORK/cpu.ppm") || fail "the GLX picture differs from the CPU one: $OUT"
# The hover look must be in both pictures, or the comparison proved little.
convert "$WORK/cpu.png" -crop 1x1+560+370 -format '%[hex:p{0,0}]' info: | grep -qi '^F8FAFC' ||
    fail "the token button shows no hover look in the CPU picture"

run auto '' --
expect_line auto 'oleh CPU tanpa OpenGL (memori bersama); percobaan sebelumnya: OpenGL hanya digambar perangkat lunak (llvmpipe'
run refused '' TAVROSEL_TEST_REFUSE_GL=1 --
expect_line refused 'oleh CPU tanpa OpenGL (memori bersama); percobaan sebelumnya: Gagal membuka jendela OpenGL: konteks OpenGL 3 ditolak'
OUT=$("$COMPARE" "$WORK/cpu.ppm" "$WORK/refused.ppm") || fail "the fall-back draws another picture: $OUT"

echo "OK: GL and CPU pictures match within anti-aliasing noise; the choice, the setting, the" \
    "software renderer and a refused context lead where they should"
