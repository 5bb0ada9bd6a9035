#!/usr/bin/env bash
# An operator's session on the real window: every control by mouse or keyboard, the frames as the
# simulator decodes them, the stored settings, a restart, and a unit that vanishes.
source "$(dirname "$0")/lib.sh" "$@"

start_display
start_sim
point_port 1 "$DEVICE"
start_panel
wait_main_window
sleep 0.3
[ "$(frame_count)" = 0 ] || fail "frames were sent at start"

n=0
press() { # press CONTROL HEX: a click that sends one frame
    click "$1"
    n=$((n + 1))
    wait_frames "$n"
    expect_frame "$n" "$2 $TRAILER"
}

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
n=$((n + 1))
wait_frames "$n"
expect_frame "$n" "38 37 36 35 34 33 32 31 02 $TRAILER"
click UserSet
keys Escape
click UserSetButton
sleep 0.3
[ "$(frame_count)" = "$n" ] || fail "SET with an empty box sent something"

# Frame rate by keyboard on the list, then SET stores it.
click TCMode
keys Escape Down
sleep 0.3
[ "$(frame_count)" = "$n" ] || fail "choosing a frame rate sent something"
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
sleep 0.3
[ "$(frame_count)" = "$n" ] || fail "moving bars or changing lists sent something"
click SendButton
n=$((n + 2))
wait_frames "$n"
expect_frame $((n - 1)) "02 01 09 02 06 0D 0B $TRAILER"
expect_frame "$n" "01 0E $TRAILER"
for kv in Hpos=13 Vpos=9 Hsize=6 Vsize=2 Wmode=2 Dmode=1 Font=1; do expect_stored "${kv%=*}" "${kv#*=}"; done

press BlankButton "0C"
press UnBlank "0D"
press Reset "0A"

# The focus order from RUN: Tab reaches HOLD, and Space presses it.
press Run "01 03"
keys Tab space
n=$((n + 1))
wait_frames "$n"
expect_frame "$n" "00 03 $TRAILER"

# A restart restores what SEND DATA and SET stored, and sends nothing by itself.
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null || true
start_panel
wait_main_window
sleep 0.3
[ "$(frame_count)" = "$n" ] || fail "the restart sent something"
click SendButton
n=$((n + 2))
wait_frames "$n"
expect_frame $((n - 1)) "02 01 09 02 06 0D 0B $TRAILER"
expect_frame "$n" "01 0E $TRAILER"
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
