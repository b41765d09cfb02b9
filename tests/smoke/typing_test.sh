#!/usr/bin/env bash
# Typing into the real client's token field on a private Xvfb display, on both ways of drawing:
# - on a keyboard without dead keys (where the client leaves libX11's Compose table out of its
#   start) the field shows the same as with the table (XMODIFIERS=@im=local asks for it);
# - on a layout with dead keys (us intl: the apostrophe key is a dead acute) the dead acute then
#   "e" gives the same field as "é" typed directly, so the table was kept and composes.
# Usage: typing_test.sh <tavrosel-exam>
# TYPING_SCREENSHOTS=<folder> keeps the pictures of the field.
set -u

EXAM=$1
TITLE='Tavrosel Exam Browser'

. "$(dirname "$0")/xvfb_session.sh"
require_tools Xvfb xdotool import convert setxkbmap cmp
start_session
# Xvfb resets (and forgets a layout set by setxkbmap) when its last client leaves; this one
# stays connected for the whole test.
xdotool sleep 600 &
track $!

find_window() { xdotool search --name "^${TITLE}\$" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(find_window)" ]; }

# field NAME RENDERER [ENV=VALUE...] -- XDOTOOL-ARGS...: starts the client, opens the token dialog,
# runs xdotool with the arguments, then types a tail that puts the blinking cursor out of the
# picture kept: the first 60 pixels of the token field (NAME.ppm).
field() {
    local name=$1 renderer=$2
    shift 2
    local envs=()
    while [ "$1" != "--" ]; do
        envs+=("$1")
        shift
    done
    shift
    env "${envs[@]}" "$EXAM" --windowed --base-url http://127.0.0.1:9 --renderer="$renderer" \
        >"$WORK/$name.log" 2>&1 &
    local pid=$!
    track "$pid"
    wait_for 300 has_window || fail "$name: no window titled '$TITLE' appeared"
    sleep 1
    # The window sits at the origin (no window manager); the token button is at 560, 388.
    xdotool mousemove 560 388 click 1
    sleep 1
    [ "$#" -gt 0 ] && xdotool "$@"
    xdotool type --delay 60 'ZZZZZZZZZZ'
    # Away from the field, so the pointer's hover does not differ between pictures.
    xdotool mousemove 5 5
    sleep 1
    import -window "$(find_window)" -crop 60x30+350+352 "$WORK/$name.png" ||
        fail "$name: screenshot failed"
    convert "$WORK/$name.png" "ppm:$WORK/$name.ppm" || fail "$name: conversion failed"
    [ -n "${TYPING_SCREENSHOTS:-}" ] && cp "$WORK/$name.png" "$TYPING_SCREENSHOTS/"
    kill -TERM "$pid"
    wait "$pid"
}

# The same text drawn by the same client is the same picture, pixel for pixel; an accent is a few
# pixels, which a comparison within anti-aliasing noise would let through.
same() {
    cmp -s "$WORK/$1.ppm" "$WORK/$2.ppm" || fail "$1 and $2 differ"
}

differs() {
    ! cmp -s "$WORK/$1.ppm" "$WORK/$2.ppm" || fail "$1 shows the same as $2"
}

for renderer in cpu gl; do
    setxkbmap -layout us
    field "empty-$renderer" "$renderer" --
    field "plain-$renderer" "$renderer" -- type --delay 60 'Ab-9'
    field "table-$renderer" "$renderer" XMODIFIERS=@im=local -- type --delay 60 'Ab-9'
    differs "plain-$renderer" "empty-$renderer"
    same "plain-$renderer" "table-$renderer"

    setxkbmap -layout us -variant intl
    field "dead-$renderer" "$renderer" -- key --delay 100 a dead_acute e
    field "direct-$renderer" "$renderer" -- type --delay 100 'aé'
    field "undead-$renderer" "$renderer" -- type --delay 100 'ae'
    same "dead-$renderer" "direct-$renderer"
    differs "dead-$renderer" "undead-$renderer"
done
echo "OK: plain typing is the same with and without the Compose table, and dead keys compose" \
    "where the layout has them, on both ways of drawing"
