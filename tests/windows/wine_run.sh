#!/usr/bin/env bash
# Runs a Windows test program under wine: ctest's emulator for the Windows build. The caller
# (scripts/windows_test.sh) has set WINEPREFIX to the tests' own prefix and started its
# wineserver; without them wine would make or use the user's ~/.wine.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Windows tests prefix}"
export WINEDEBUG=${WINEDEBUG:--all}
exec "${WINE:-/usr/lib/wine/wine64}" "$@"
