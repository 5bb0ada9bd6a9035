#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An operator's session on the real window: every control by mouse or keyboard, the frames as the
# simulator decodes them, the stored settings, a restart, and a unit that vanishes.
source "$(dirname "$0")/lib.sh" "$@"

start_display
start_sim
point_port 1 "$DEVICE"
start_panel
wait_main_window

n=0
# Expects the frames sent since the last check, in this order (each without its trailer).
expect_next() {
    local hex
    wait_frames $((n + $#))
    for hex in "$@"; do
        n=$((n + 1))
        expect_frame "$n" "$hex $TRAILER"
    done
}
expect_nothing_sent() { # expect_nothing_sent WHAT
    sleep 0.3
    [ "$(frame_count)" = "$n" ] || fail "$1 sent something"
}
press() { # press CONTROL HEX: a click that sends one frame
    click "$1"
    expect_next "$2"
}

expect_nothing_sent "the start"

press Run "01 03"
press Hold "00 03"
press GenMode "01 07"
press ReadMode "00 07"
press RegenOff "01 04"
press RegenOn "00 04"
press JamTime "01 05"
press ClrTime "01 06"
press JamUser "00 05"
press ClrUser "00 06"

# Typing into the preset boxes: only digits get in, and eight of them are sent.
click TimeSet
type_text "12ab:34 5678"
press TimeSetButton "31 32 33 34 35 36 37 38 01"
click UserSet
type_text "876543219"
keys Tab space
expect_next "38 37 36 35 34 33 32 31 02"
click UserSet
keys Escape
click UserSetButton
expect_nothing_sent "SET with an empty box"

# Frame rate by keyboard on the list, then SET stores it.
click TCMode
keys Escape Down
expect_nothing_sent "choosing a frame rate"
press ModeSetButton "04 00"
expect_stored Gmode 4

# The video insert controls, then SEND DATA.
click HpScrollUp
click HpScrollUp
click HpScrollUp
click VpScrollUp
click HsScrollUp
click VsScrollUp
click DisplayMode
keys Escape Down
click WindowMode
keys Escape Up
click BlockFont
expect_nothing_sent "moving bars or changing lists"
click SendButton
expect_next "02 01 09 02 06 0D 0B" "01 0E"
for kv in Hpos=13 Vpos=9 Hsize=6 Vsize=2 Wmode=2 Dmode=1 Font=1; do expect_stored "${kv%=*}" "${kv#*=}"; done

press BlankButton "0C"
press UnBlank "0D"
press Reset "0A"

# The focus order from RUN: Tab reaches HOLD, and Space presses it.
press Run "01 03"
keys Tab space
expect_next "00 03"

# A restart restores what SEND DATA and SET stored, and sends nothing by itself.
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null || true
start_panel
wait_main_window
expect_nothing_sent "the restart"
click SendButton
expect_next "02 01 09 02 06 0D 0B" "01 0E"
press ModeSetButton "04 00"

# The unit vanishes: the next press is told once, and the panel goes on answering.
kill "$SIM_PID"
wait "$SIM_PID" 2>/dev/null || true
sleep 0.5
click Run
wait_for 10 warning_box || fail "no warning box after the unit vanished"
[ "$(xdotool search --onlyvisible --name '^VX-731K Control Panel$' | wc -l)" = 2 ] ||
    fail "more than one box"
xdotool mousemove --window "$(warning_box)" 20 20
xdotool key Return
wait_for 5 bash -c '! xdotool search --onlyvisible --name "^VX-731K Control Panel$" | wc -l | grep -qx 2' ||
    fail "the box did not close"

start_sim
sed -i "s|^\[Ports\]$|[Ports]\nCom2=$DEVICE|" "$INI"
click CommSel
keys Escape Down
wait_for 5 test "$(stored Zelcomm)" = 2 || fail "Com2: was not stored"
n=0
press Run "01 03"
echo "operator session: passed"
