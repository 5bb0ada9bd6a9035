#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The panel as a screen reader meets it, over a real accessibility bus in a D-Bus session of its
# own: a warning box announced when it appears, then RUN, a TIME preset, Position H and SEND
# DATA driven through AT-SPI, with the bytes the simulator decodes and the settings stored.
if [ -z "${VX731K_OWN_SESSION_BUS:-}" ]; then
    VX731K_OWN_SESSION_BUS=1 exec timeout 150 dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh" "$@"

# The system's Python, where the pyatspi package installs.
DRIVER=(timeout 60 /usr/bin/python3 "$(dirname "$0")/screen_reader.py")
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_display
# A desktop gives the focus to the window that opens, as the user's own desktop does.
start_window_manager

# A port that cannot open: the box comes before the window, and is read out.
point_port 1 "$WORK/no-such-unit"
"${DRIVER[@]}" warning "$WORK/listening" &
DRIVER_PID=$!
wait_for 20 test -e "$WORK/listening" || fail "the driver did not start listening"
start_panel
wait "$DRIVER_PID" || fail "the warning box, through AT-SPI"
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null || true

start_sim
point_port 1 "$DEVICE"
start_panel
"${DRIVER[@]}" session || fail "the session, through AT-SPI"
wait_frames 4
expect_frame 1 "01 03 $TRAILER"
expect_frame 2 "31 32 33 34 35 36 37 38 01 $TRAILER"
# Window mode 3, display mode 0, then the raw V position, V size, H size and H position.
expect_frame 3 "03 00 0A 01 05 32 0B $TRAILER"
expect_frame 4 "00 0E $TRAILER"
for kv in Hpos=50 Vpos=10 Hsize=5 Vsize=1 Wmode=3 Dmode=0 Font=0; do
    expect_stored "${kv%=*}" "${kv#*=}"
done
echo "screen reader: passed"
