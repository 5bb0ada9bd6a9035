#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built panel at start: the warning box before the main window when the stored port cannot
# open, centred where the window will be, then the window at 632 x 416, centred, and no byte on
# the line.
source "$(dirname "$0")/lib.sh" "$@"

start_display
start_sim
printf '[Ports]\nCom1=%s\nCom2=/dev/vx731k-no-such-port\n\n[Startup]\nZelcomm=2\n' "$DEVICE" >"$INI"
start_panel

wait_for 15 warning_box || fail "no warning box for a port that cannot open"
main_window && fail "the main window came before the warning box was answered"
BOX=$(warning_box)
# The box stands where the window will be: centred on the screen, not in its corner.
read -r SCREEN_W SCREEN_H < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
eval "$(xdotool getwindowgeometry --shell "$BOX")"
BOX_CX=$((X + WIDTH / 2))
BOX_CY=$((Y + HEIGHT / 2))
[ $((BOX_CX - SCREEN_W / 2)) -ge -2 ] && [ $((BOX_CX - SCREEN_W / 2)) -le 2 ] &&
    [ $((BOX_CY - SCREEN_H / 2)) -ge -2 ] && [ $((BOX_CY - SCREEN_H / 2)) -le 2 ] ||
    fail "the box's centre $BOX_CX,$BOX_CY is not the screen's centre"
xdotool mousemove --window "$BOX" 20 20
xdotool key Return
wait_main_window

[ "$WIDTH" = 632 ] && [ "$HEIGHT" = 416 ] || fail "window is ${WIDTH}x${HEIGHT}"
[ $((WIN_X + 316)) -eq $((SCREEN_W / 2)) ] && [ $((WIN_Y + 208)) -eq $((SCREEN_H / 2)) ] ||
    fail "window at $WIN_X,$WIN_Y is not centred on ${SCREEN_W}x${SCREEN_H}"
expect_stored Zelcomm 2

# Pick "Com1:" with the keyboard: the port opens, and still nothing has been sent.
click CommSel
keys Escape Up
wait_for 5 test "$(stored Zelcomm)" = 1 || fail "Com1: was not stored"
sleep 0.5
[ "$(frame_count)" = 0 ] || fail "frames were sent at start"
click Run
wait_frames 1
expect_frame 1 "01 03 $TRAILER"
echo "startup window: passed"
