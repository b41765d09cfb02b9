#!/usr/bin/env bash
# Runs a Windows test program under wine: ctest's emulator for the Windows build. The caller
# (scripts/windows_test.sh) has set WINEPREFIX to the tests' own prefix and started its
# wineserver; without them wine would make or use the user's ~/.wine.
#
# Trap: now and then (about once in a few hundred starts, more often on a loaded machine) wine
# ends a program at once, non-zero, before it has printed a single byte. Every test program
# prints its first line at start (GoogleTest's "Running main()"), so an empty failed run never
# ran the test: it is started again, at most twice, and said so. A program that really fails at
# start fails the same way three times and is reported.
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Windows tests prefix}"
export WINEDEBUG=${WINEDEBUG:--all}
wine_bin=${WINE:-/usr/lib/wine/wine64}
out=$(mktemp) || exit 1
err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
rc=0
for attempt in 1 2 3; do
    "$wine_bin" "$@" >"$out" 2>"$err"
    rc=$?
    if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        break
    fi
    echo "wine_run: $(basename "$1") ended with $rc before printing anything (start $attempt of 3)" >&2
    sleep 0.2
done
cat "$out"
cat "$err" >&2
exit "$rc"
