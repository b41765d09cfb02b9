#!/usr/bin/env bash
# The Windows half of the test command: cross-builds the test programs with mingw-w64 and runs
# them under wine on a private Xvfb display with the tests' own wine prefix and a warm
# wineserver. HOST_BUILD_DIR names the Linux build whose demo server and X tools the Windows
# smoke and TLS tests talk to (scripts/test.sh passes its own). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
PREFIX=$(./scripts/windows_deps.sh | tail -n 1)

BUILD_DIR=${BUILD_DIR:-build/windows-ci}
JOBS=${JOBS:-$(nproc)}
HOST_BUILD_DIR=${HOST_BUILD_DIR:-}
host_args=()
if [ -n "$HOST_BUILD_DIR" ]; then
    host_args=(-DTAVROSEL_HOST_BUILD_DIR="$(cd "$HOST_BUILD_DIR" && pwd)")
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/windows/mingw-w64-x86_64.cmake \
    -DTAVROSEL_WINDOWS_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DTAVROSEL_WERROR=ON \
    -DTAVROSEL_BUILD_TESTS=ON -DTAVROSEL_BUILD_BENCH=OFF "${host_args[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# ---- a display and a warm wine ----
. tests/smoke/xvfb_session.sh
. tests/windows/wine_session.sh
WORK=$(mktemp -d)
stop_all() {
    wine_stop
    cleanup
}
trap stop_all EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
track $!
wait_for 100 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$WORK/display")"
# A window manager, as on a desktop: wine keeps a window maximised or minimised only when one
# confirms it. No key bindings of its own, or it would take Alt+Tab before the hook could.
cat >"$WORK/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard><mouse></mouse></openbox_config>
XML
openbox --config-file "$WORK/rc.xml" >"$WORK/openbox.log" 2>&1 &
track $!
wait_for 100 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" ||
    fail "openbox did not start"
wine_prefix "$(cd "$BUILD_DIR" && pwd)/wine"
wine_start

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
