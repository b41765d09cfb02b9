# Sourced by the Xvfb tests: a private display, data folders and helpers.
#   require_tools TOOL...   exits 77 (skipped) when one is missing
#   start_session           a work folder, Xvfb on a free display, a private session and data dirs
#   track PID               stops PID (last started first) when the test ends
#   fail MESSAGE...         prints the message and the tail of every log in $WORK, exits 1
#   wait_for TENTHS CMD...  retries CMD every tenth of a second, up to TENTHS times

require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

PIDS=()
WORK=""
track() { PIDS+=("$1"); }

cleanup() {
    exec 4>&- 2>/dev/null
    local i pid
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        pid=${PIDS[$i]}
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    [ -n "$WORK" ] && rm -rf "$WORK"
}

fail() {
    echo "FAIL: $*"
    local log
    for log in "$WORK"/*.log; do
        [ -f "$log" ] && { echo "---- $(basename "$log")"; tail -n 40 "$log"; }
    done
    exit 1
}

wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

start_session() {
    WORK=$(mktemp -d)
    trap cleanup EXIT
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    track $!
    wait_for 100 test -s "$WORK/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    unset WAYLAND_DISPLAY XDG_SESSION_TYPE
    mkdir -m 700 "$WORK/run"
    export XDG_RUNTIME_DIR="$WORK/run"
    export LOCALAPPDATA="$WORK/localappdata"
    export ProgramData="$WORK/programdata"
    mkdir -p "$LOCALAPPDATA" "$ProgramData"
    unset TAVROSEL_BASE_URL
}
