#!/usr/bin/env bash
# Builds the Windows client from this Debian machine: installs what it needs, builds the Windows
# libraries from Debian's source packages once (scripts/windows_deps.sh), cross-builds the project
# with mingw-w64 and leaves build/windows/tavrosel-exam.exe (the client, a GUI program),
# build/windows/tavrosel-exam-tool.exe (the technicians' console tool) and
# build/windows/TavroselExamSetup-<version>.exe (their installer, made with NSIS). Both programs
# are single static executables that import system DLLs only; this is checked before the script
# ends.
# Extra arguments go to CMake (for example -DDEFAULT_BASE_URL=https://cbt.sman1.sch.id).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
PREFIX=$(./scripts/windows_deps.sh | tail -n 1)

BUILD_DIR=${BUILD_DIR:-build/windows}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/windows/mingw-w64-x86_64.cmake \
    -DTAVROSEL_WINDOWS_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DTAVROSEL_WERROR=ON \
    -DTAVROSEL_BUILD_TESTS=OFF -DTAVROSEL_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target tavrosel-exam tavrosel-exam-tool tavrosel-installer

EXE="$BUILD_DIR/src/app/tavrosel-exam.exe"
TOOL="$BUILD_DIR/tools/exam_tool/tavrosel-exam-tool.exe"
./scripts/windows_check_imports.sh "$EXE" "$TOOL"
cp "$EXE" "$TOOL" "$BUILD_DIR/"
SETUP=$(ls "$BUILD_DIR"/TavroselExamSetup-*.exe)
echo "Windows: $BUILD_DIR/tavrosel-exam.exe, $BUILD_DIR/tavrosel-exam-tool.exe, $SETUP"
