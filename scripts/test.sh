#!/usr/bin/env bash
# Installs, configures, builds (AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors),
# lints (scripts/lint.sh: clang-format and clang-tidy) and runs every test: the Linux build's, then
# the Windows build's under wine (scripts/windows_test.sh, which talks to this Linux build's demo
# server). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/ci}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVROSEL_SANITIZE=ON \
    -DTAVROSEL_WERROR=ON -DTAVROSEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
# Lint here as in CI, so that a run that passes here does not fail there on a format or a
# clang-tidy finding; before the tests, because it takes minutes where they take most of an hour.
BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" ./scripts/lint.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600

# The Windows tests talk to this Linux build's demo server.
HOST_BUILD_DIR=$BUILD_DIR
BUILD_DIR="${WINDOWS_BUILD_DIR:-build/windows-ci}" HOST_BUILD_DIR="$HOST_BUILD_DIR" JOBS="$JOBS" \
    ./scripts/windows_test.sh
# Lint's second pass: the Windows sources, with the database that build has now.
BUILD_DIR="$BUILD_DIR" WINDOWS_BUILD_DIR="${WINDOWS_BUILD_DIR:-build/windows-ci}" JOBS="$JOBS" \
    ./scripts/lint.sh windows

# CI also gives every fuzz target a short run, so that a parser that starts crashing is caught.
if [ "${CI:-}" = "true" ]; then
    FUZZ_SECONDS=${FUZZ_SECONDS:-20} ./scripts/fuzz.sh
fi
