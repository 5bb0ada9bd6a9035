#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A second start with the same settings brings the running window to the front, says so and
# ends; it neither opens a second window nor takes the port. Another settings home is another
# panel. A start while the running one still shows a box of its load sequence does not bring up
# the half-loaded window: it comes once loaded.
source "$(dirname "$0")/lib.sh" "$@"

start_display
start_sim
point_port 1 "$DEVICE"
start_panel
wait_main_window

# Another program's window covers the panel.
xmessage -geometry 900x700+0+0 "covering the panel" >/dev/null 2>&1 &
PIDS+=($!)
wait_for 10 xdotool search --onlyvisible --class Xmessage || fail "no covering window"
COVER=$(xdotool search --onlyvisible --class Xmessage | head -n 1)
# The root's children, topmost first.
stacking() { xwininfo -root -children | awk '/^ +0x/ {print $1}'; }
above() { # above A B: window A is stacked over window B
    local a b
    a=$(stacking | grep -n -i "^$(printf '0x%x' "$1")$" | cut -d: -f1)
    b=$(stacking | grep -n -i "^$(printf '0x%x' "$2")$" | cut -d: -f1)
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
wait_for 5 above "$COVER" "$WINDOW" || fail "the covering window is not over the panel"

XDG_CONFIG_HOME=$CONFIG_HOME timeout 20 "$PANEL_BIN" >"$WORK/second.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "the second start ended with $status"
grep -q "process $PANEL_PID.* was brought to the front" "$WORK/second.log" ||
    fail "the second start did not say it brought the running panel forward: $(cat "$WORK/second.log")"
wait_for 5 above "$WINDOW" "$COVER" || fail "the running panel did not come to the front"
[ "$(xdotool search --onlyvisible --name '^VX-731K Control Panel$' | wc -l)" = 1 ] ||
    fail "a second window appeared"
kill -0 "$PANEL_PID" || fail "the first panel ended"

# The first panel still holds its port and sends.
click Run
wait_frames 1
expect_frame 1 "01 03 $TRAILER"

# A different settings home is a different panel.
OTHER=$WORK/other
mkdir -p "$OTHER/731k"
XDG_CONFIG_HOME=$OTHER "$PANEL_BIN" >"$WORK/other.log" 2>&1 &
OTHER_PID=$!
PIDS+=($OTHER_PID)
sleep 2
kill -0 "$OTHER_PID" || fail "a panel with its own settings home did not stay up"

# A start while the running panel's load sequence shows its warning box.
kill "$PANEL_PID" "$OTHER_PID"
no_main_window() { ! main_window; }
wait_for 10 no_main_window || fail "the panels' windows stayed"
printf '[Ports]\nCom1=/dev/vx731k-no-such-port\n' >"$INI"
start_panel
wait_for 15 warning_box || fail "no warning box for a port that cannot open"
status=0
XDG_CONFIG_HOME=$CONFIG_HOME timeout 20 "$PANEL_BIN" >"$WORK/during-box.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the start during the box ended with $status"
grep -q "process $PANEL_PID.* comes to the front once" "$WORK/during-box.log" ||
    fail "the start during the box did not say the window comes later: $(cat "$WORK/during-box.log")"
sleep 1
main_window && fail "the half-loaded window came up behind its box"
BOX=$(warning_box)
xdotool mousemove --window "$BOX" 20 20
xdotool key Return
wait_main_window
echo "second start: passed"
