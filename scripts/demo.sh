#!/usr/bin/env bash
# Builds the client and the demo exam server (build/demo), starts the server on a free loopback
# port and the client in windowed mode against it, with its per-user and machine-wide files kept
# in demo-data/ of the repository. The server stops when the client ends.
# Extra arguments go to the client (for example --token UTS-MTK-10); DEMO_SERVER_ARGS go to the
# server (for example DEMO_SERVER_ARGS="--offer-update --slow-download").
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/demo}
JOBS=${JOBS:-4}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVROSEL_BUILD_TESTS=OFF \
    -DTAVROSEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target tavrosel-exam tavrosel-demo-server

DATA_DIR="$PWD/demo-data"
mkdir -p "$DATA_DIR/localappdata" "$DATA_DIR/programdata"
SERVER_LOG="$DATA_DIR/demo-server.log"

"$BUILD_DIR/tools/demo_server/tavrosel-demo-server" --port 0 ${DEMO_SERVER_ARGS:-} >"$SERVER_LOG" 2>&1 &
SERVER_PID=$!
stop_server() {
    if kill -0 "$SERVER_PID" 2>/dev/null; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
}
trap stop_server EXIT

ORIGIN=""
for _ in $(seq 100); do
    ORIGIN=$(sed -n 's/^ORIGIN=//p' "$SERVER_LOG")
    [ -n "$ORIGIN" ] && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$ORIGIN" ]; then
    echo "Server demo gagal dijalankan:" >&2
    cat "$SERVER_LOG" >&2
    exit 1
fi
echo "Server demo berjalan di $ORIGIN (log: demo-data/demo-server.log)"

set +e
LOCALAPPDATA="$DATA_DIR/localappdata" ProgramData="$DATA_DIR/programdata" \
    "$BUILD_DIR/src/app/tavrosel-exam" --windowed --base-url "$ORIGIN" "$@"
rc=$?
set -e
exit "$rc"
