#!/usr/bin/env bash
# Builds the client and the demo exam server (build/demo), starts the server on a loopback port
# and the client against it, with its per-user and machine-wide files kept in demo-data/ of the
# repository. The server stops when the client ends.
#
#   ./scripts/demo.sh [--kiosk] [client arguments...]
#
# --kiosk starts the client as in the lab (full screen, on top, keys grabbed) instead of
# --windowed; on Linux that needs a window manager, and openbox is started when none runs.
# Extra arguments go to the client (for example --token UTS-MTK-10); DEMO_SERVER_ARGS go to the
# server (for example DEMO_SERVER_ARGS="--offer-update --slow-download").
set -euo pipefail
cd "$(dirname "$0")/.."

KIOSK=0
if [ "${1:-}" = "--kiosk" ]; then
    KIOSK=1
    shift
fi

./scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/demo}
JOBS=${JOBS:-4}
echo "Membangun klien dan server demo (pertama kali beberapa menit)..."
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVROSEL_BUILD_TESTS=OFF \
    -DTAVROSEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target tavrosel-exam tavrosel-demo-server

DATA_DIR="$PWD/demo-data"
MACHINE_DIR="$DATA_DIR/programdata/TavroselExamBrowser"
mkdir -p "$DATA_DIR/localappdata" "$MACHINE_DIR"
SERVER_LOG="$DATA_DIR/demo-server.log"
PORT_FILE="$DATA_DIR/demo-port"
# The client's proctor poll asks port 48890 of the address in proctor_state.json.
PROCTOR_PORT=48890

SERVER_PID=""
OPENBOX_PID=""
stop_all() {
    for pid in "$SERVER_PID" "$OPENBOX_PID"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
}
trap stop_all EXIT

# Starts the server on port $1; sets ORIGIN, or leaves it empty when the server ended.
start_server() {
    # shellcheck disable=SC2086 # DEMO_SERVER_ARGS are words by design
    "$BUILD_DIR/tools/demo_server/tavrosel-demo-server" --port "$1" \
        --proctor-port "$PROCTOR_PORT" ${DEMO_SERVER_ARGS:-} >"$SERVER_LOG" 2>&1 &
    SERVER_PID=$!
    ORIGIN=""
    for _ in $(seq 100); do
        ORIGIN=$(sed -n 's/^ORIGIN=//p' "$SERVER_LOG")
        [ -n "$ORIGIN" ] && return
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=""
}

# The port of the last demo when it is free again: answers the client queued then were stored
# with that server's address, and are delivered when the same address answers again.
ORIGIN=""
if [ -s "$PORT_FILE" ]; then
    start_server "$(head -n 1 "$PORT_FILE")"
fi
if [ -z "$ORIGIN" ]; then
    start_server 0
fi
if [ -z "$ORIGIN" ]; then
    echo "Server demo gagal dijalankan:" >&2
    cat "$SERVER_LOG" >&2
    exit 1
fi
sed -n 's/^PORT=//p' "$SERVER_LOG" >"$PORT_FILE"
echo "Server demo berjalan di $ORIGIN (log: demo-data/demo-server.log)"

# The lab component that names the proctor's PC, played here: the simulator on this machine.
if grep -q "^PROCTOR_PORT=$PROCTOR_PORT\$" "$SERVER_LOG"; then
    printf '{"proctor_ip":"127.0.0.1","exit_lock":false,"updated_at":0}' \
        >"$MACHINE_DIR/proctor_state.json"
    echo "Simulator pengawas di port $PROCTOR_PORT. Exit-Lock aktif/nonaktif:"
    echo "  curl -X POST -d '' '$ORIGIN/demo/proctor?exit_lock=1'   (0 untuk membuka)"
    echo "  Sandi darurat pengawas: PENGAWAS1"
else
    rm -f "$MACHINE_DIR/proctor_state.json"
    grep -h "Simulator pengawas" "$SERVER_LOG" >&2 || true
fi

client_args=(--windowed)
if [ "$KIOSK" = 1 ]; then
    client_args=()
    # Kiosk mode keeps the window maximised and on top only under a window manager.
    if [ -n "${DISPLAY:-}" ] &&
        ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        # No key bindings of its own: it would take Alt+Tab before the client's grab could.
        cat >"$DATA_DIR/openbox-rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard><mouse></mouse></openbox_config>
XML
        openbox --config-file "$DATA_DIR/openbox-rc.xml" >"$DATA_DIR/openbox.log" 2>&1 &
        OPENBOX_PID=$!
        for _ in $(seq 50); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.1
        done
        echo "Window manager openbox dijalankan untuk mode kiosk."
    fi
fi

set +e
LOCALAPPDATA="$DATA_DIR/localappdata" ProgramData="$DATA_DIR/programdata" \
    "$BUILD_DIR/src/app/tavrosel-exam" "${client_args[@]}" --base-url "$ORIGIN" "$@"
rc=$?
set -e
exit "$rc"
