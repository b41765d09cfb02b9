#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 and runs each for FUZZ_SECONDS (default 20) on its seed
# corpus (fuzz/corpus/<name>/ plus the test fixtures). Exits non-zero when a target finds a crash,
# a leak, undefined behaviour or a hang. A longer run: FUZZ_SECONDS=3600 ./scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
SECONDS_PER_TARGET=${FUZZ_SECONDS:-20}
BUILD_DIR=${FUZZ_BUILD_DIR:-build/fuzz}
JOBS=${JOBS:-$(nproc)}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVROSEL_FUZZ=ON -DTAVROSEL_BUILD_TESTS=OFF -DTAVROSEL_BUILD_BENCH=OFF >/dev/null
targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
cmake --build "$BUILD_DIR" -j "$JOBS" --target $targets
mkdir -p fuzz-out
status=0
for t in $targets; do
    corpus="fuzz-out/corpus/$t"
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
    # The test fixtures double as seeds.
    case "$t" in
        google_form_fuzz) seeds+=("tests/fixtures/gform") ;;
        qr_image_fuzz) seeds+=("tests/fixtures/qr") ;;
    esac
    echo "== $t (${SECONDS_PER_TARGET}s)"
    if ! "$BUILD_DIR/fuzz/$t" "$corpus" "${seeds[@]}" -max_total_time="$SECONDS_PER_TARGET" \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="fuzz-out/$t-" -print_final_stats=0 \
        >"fuzz-out/$t.log" 2>&1; then
        echo "FAILED: $t (see fuzz-out/$t.log)"
        tail -30 "fuzz-out/$t.log"
        status=1
    fi
done
exit $status
