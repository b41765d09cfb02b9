#!/usr/bin/env bash
# The exam lockdown on a real window: under Xvfb with a window manager (openbox, no key bindings
# of its own) the probe arms an exam session, and the test checks that
# - the client window is maximised and above the others,
# - Alt+Tab and the Super key, sent with xdotool while another X client has the keyboard focus,
#   raise the violation count and never reach that client,
# - after kiosk_off the same keys reach it again and count nothing.
# Usage: kiosk_test.sh <kiosk_probe> <key_listener>
# Exits 77 (skipped) when Xvfb, xdotool, xprop or openbox is missing.
set -u

PROBE=$1
LISTENER=$2
TITLE='Tavrosel Exam Browser'
OTHER='Pendengar Tombol'

. "$(dirname "$0")/xvfb_session.sh"
require_tools Xvfb xdotool xprop openbox

# ---- display, window manager ----
start_session

# Openbox's own Alt+Tab binding would take the key before the client could.
cat >"$WORK/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard><mouse></mouse></openbox_config>
XML
openbox --config-file "$WORK/rc.xml" >"$WORK/openbox.log" 2>&1 &
track $!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 100 wm_running || fail "openbox did not start"

# ---- the other program ----
"$LISTENER" "$OTHER" >"$WORK/listener.log" 2>&1 &
track $!
wait_for 100 grep -q '^READY' "$WORK/listener.log" || fail "listener did not start"
OTHER_WIN=$(sed -n 's/^READY //p' "$WORK/listener.log")

# ---- the client ----
mkfifo "$WORK/commands"
"$PROBE" <"$WORK/commands" >"$WORK/probe.log" 2>&1 &
track $!
PROBE_PID=$!
exec 4>"$WORK/commands"
wait_for 300 grep -q '^READY' "$WORK/probe.log" || fail "client window did not come up"
EXAM_WIN=$(xdotool search --name "^${TITLE}\$" | head -n 1)
[ -n "$EXAM_WIN" ] || fail "no window titled '$TITLE'"

command_and_wait() { # <command> <answer>
    echo "$1" >&4
    wait_for 100 grep -q "^$2" "$WORK/probe.log" || fail "no '$2' after '$1'"
}
violations() {
    local before
    before=$(grep -c '^COUNT' "$WORK/probe.log")
    echo count >&4
    wait_for 100 bash -c "[ \$(grep -c '^COUNT' '$WORK/probe.log') -gt $before ]" ||
        fail "no count answer"
    grep '^COUNT' "$WORK/probe.log" | tail -n 1 | cut -d' ' -f2
}
wm_state() { xprop -id "$EXAM_WIN" _NET_WM_STATE 2>/dev/null; }
# Gives the other program the keyboard, sends Alt+Tab and Super, and prints the keys it got.
keys_reaching_other() {
    xdotool windowfocus --sync "$OTHER_WIN" || fail "could not focus the other program"
    local mark
    mark=$(wc -l <"$WORK/listener.log")
    xdotool key --delay 50 alt+Tab super
    sleep 0.5 # the keys are in flight between two X clients; nothing to wait on
    tail -n +"$((mark + 1))" "$WORK/listener.log" | sed -n 's/^KEY //p' | tr '\n' ' '
}

# ---- before the exam: the keys pass ----
GOT=$(keys_reaching_other)
echo "keys reaching the other program before the exam: $GOT"
case "$GOT" in *Tab*) ;; *) fail "before the exam Alt+Tab did not reach the other program: $GOT" ;; esac
case "$GOT" in *Super_L*) ;; *) fail "before the exam Super did not reach the other program: $GOT" ;; esac
[ "$(violations)" = 0 ] || fail "violations counted before the exam"

# ---- exam armed ----
command_and_wait arm ARMED
wait_for 50 bash -c "xprop -id $EXAM_WIN _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
    fail "window not above the others: $(wm_state)"
wait_for 50 bash -c "xprop -id $EXAM_WIN _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT" ||
    fail "window not maximised: $(wm_state)"
wm_state | grep -q _NET_WM_STATE_MAXIMIZED_HORZ || fail "window not maximised: $(wm_state)"

GOT=$(keys_reaching_other)
echo "keys reaching the other program during the exam: $GOT"
case "$GOT" in *Tab* | *Super*) fail "a blocked key reached the other program: $GOT" ;; esac
COUNT=$(violations)
[ "$COUNT" = 2 ] || fail "expected 2 violations (Alt+Tab, Super), counted $COUNT"

# ---- lockdown off: the keys pass again ----
command_and_wait off OFF
wait_for 50 bash -c "! xprop -id $EXAM_WIN _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE" ||
    fail "window still above the others after kiosk_off: $(wm_state)"
wm_state | grep -q _NET_WM_STATE_MAXIMIZED_VERT || fail "window no longer maximised: $(wm_state)"
GOT=$(keys_reaching_other)
echo "keys reaching the other program after kiosk_off: $GOT"
case "$GOT" in *Tab*) ;; *) fail "after kiosk_off Alt+Tab did not reach the other program: $GOT" ;; esac
case "$GOT" in *Super_L*) ;; *) fail "after kiosk_off Super did not reach the other program: $GOT" ;; esac
COUNT=$(violations)
[ "$COUNT" = 2 ] || fail "keys counted after kiosk_off: $COUNT"

# ---- end ----
echo quit >&4
wait_for 100 bash -c "! kill -0 $PROBE_PID 2>/dev/null" || fail "client did not end"
wait "$PROBE_PID"
RC=$?
[ "$RC" -eq 0 ] || fail "client exited with $RC"
echo "OK: maximised and above while armed, Alt+Tab and Super swallowed (2 violations) and kept from the focused program, passed again after kiosk_off"
