#!/usr/bin/env bash
# Kills the client's draft and retry-queue writers (crash_writer type / queue) with SIGKILL at
# random moments and checks after every kill that the file parses and holds the last acknowledged
# state or the one that was in flight. Each writer's data directory carries over from kill to
# kill, so every start restores what the previous one left behind (stale .tmp files included)
# and goes on from there; now and then a start also finds a torn .tmp planted before it.
# Usage: crash_consistency.sh <crash_writer>
# CRASH_KILLS: kills in all, alternating the two writers (default 300). CRASH_SEED: the random
# seed (printed on failure), to repeat a run. CRASH_RESET_STEPS: a draft that has reached this
# many keystrokes starts over in a fresh directory (default 1500).
set -u

WRITER=$1
KILLS=${CRASH_KILLS:-300}
SEED=${CRASH_SEED:-$$}
RESET_STEPS=${CRASH_RESET_STEPS:-1500}
RANDOM=$SEED

WORK=$(mktemp -d)
PID=""
cleanup() {
    if [ -n "$PID" ]; then
        kill -KILL "$PID" 2>/dev/null
        wait "$PID" 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL (CRASH_SEED=$SEED): $*"
    exit 1
}

# The writers print to a FIFO that this script keeps open at both ends, so their lines stay
# readable after they are killed.
mkfifo "$WORK/out"
exec 3<>"$WORK/out"

declare -A held=([type]=0 [queue]=0)   # the step the file holds after the last kill
declare -A kills=([type]=0 [queue]=0)
declare -A steps=([type]=0 [queue]=0)  # acknowledged writes, all runs together
declare -A fresh=([type]=0 [queue]=0)
same=0
in_flight=0
tmp_left=0
planted=0

# The draft's file name ends in a hash of its key: the writer names its temporary file.
DRAFT_TMP=$(LOCALAPPDATA=$WORK/names "$WRITER" draft-temp-name) || fail "no draft file name"

tmp_path() {
    local data=$WORK/$1/TavroselExamZembra
    if [ "$1" = type ]; then
        echo "$data/drafts/$DRAFT_TMP"
    else
        echo "$data/retry_queue.tmp"
    fi
}

cycle() {
    local mode=$1
    local dir=$WORK/$mode
    local tmp line last out step rc delay
    tmp=$(tmp_path "$mode")
    if [ $((RANDOM % 10)) -eq 0 ] && [ -d "$(dirname "$tmp")" ]; then
        printf '[\n  {\n    "id": "torn' >"$tmp"
        planted=$((planted + 1))
    fi

    LOCALAPPDATA=$dir "$WRITER" "$mode" >&3 2>"$WORK/err" &
    PID=$!
    if ! read -r -t 60 -u 3 line; then
        fail "$mode writer did not start: $(cat "$WORK/err")"
    fi
    if [ "$line" != "ready ${held[$mode]}" ]; then
        fail "$mode writer started with '$line' although the file held step ${held[$mode]}: $(cat "$WORK/err")"
    fi
    printf -v delay '0.%03d' $((1 + RANDOM % 60))
    sleep "$delay"
    kill -KILL "$PID" 2>/dev/null
    wait "$PID" 2>/dev/null
    rc=$?
    PID=""
    if [ "$rc" -ne 137 ]; then
        fail "$mode writer ended by itself with exit code $rc: $(cat "$WORK/err")"
    fi
    echo end >&3
    last=${held[$mode]}
    while read -r -u 3 line && [ "$line" != end ]; do
        last=$line
    done
    steps[$mode]=$((steps[$mode] + last - held[$mode]))
    kills[$mode]=$((kills[$mode] + 1))
    if [ -e "$tmp" ]; then
        tmp_left=$((tmp_left + 1))
    fi

    if ! out=$(LOCALAPPDATA=$dir "$WRITER" check "$mode" "$last" 2>&1); then
        fail "$mode after kill ${kills[$mode]}, last acknowledged step $last: $out"
    fi
    step=${out##*held }
    if [ "$step" -eq "$last" ]; then
        same=$((same + 1))
    else
        in_flight=$((in_flight + 1))
    fi
    held[$mode]=$step
    if [ "$mode" = type ] && [ "$step" -ge "$RESET_STEPS" ]; then
        rm -rf "$dir"
        held[$mode]=0
        fresh[$mode]=$((fresh[$mode] + 1))
    fi
}

for ((i = 0; i < KILLS; i++)); do
    if [ $((i % 2)) -eq 0 ]; then
        cycle type
    else
        cycle queue
    fi
done

for mode in type queue; do
    if [ "${kills[$mode]}" -gt 0 ] && [ "${steps[$mode]}" -eq 0 ]; then
        fail "the $mode writer was always killed before its first write"
    fi
done
echo "crash consistency: $KILLS kills (${kills[type]} draft, ${kills[queue]} queue; ${steps[type]}" \
    "draft and ${steps[queue]} queue writes acknowledged, draft restarted fresh ${fresh[type]}x):" \
    "file held the acknowledged step $same times, the step in flight $in_flight times;" \
    "$tmp_left kills left a .tmp, $planted starts found a torn .tmp"
