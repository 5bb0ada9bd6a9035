#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real window under a real window manager (openbox): centred on the available area with its
# frame, every coloured face exactly its colour at several points, the frames' inside C0C0C0.
source "$(dirname "$0")/lib.sh" "$@"

start_display
start_window_manager
start_sim
point_port 1 "$DEVICE"
start_panel
wait_main_window

# The client area's place on the screen; xdotool adds the frame's offset twice under a
# reparenting window manager, xwininfo does not.
client_place() {
    X=$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ {print $4}')
    Y=$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left Y/ {print $4}')
    WIDTH=$(xwininfo -id "$WINDOW" | awk '/Width:/ {print $2}')
    HEIGHT=$(xwininfo -id "$WINDOW" | awk '/Height:/ {print $2}')
}

# Centred frame and all: the frame's extents come from the window manager.
frame_centred() {
    client_place
    read -r L R T B < <(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r AX AY AW AH < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4)
    local cx=$((X - L + (WIDTH + L + R) / 2)) cy=$((Y - T + (HEIGHT + T + B) / 2))
    FRAME_INFO="frame centre $cx,$cy (extents $L $R $T $B), work area centre $((AX + AW / 2)),$((AY + AH / 2))"
    [ "$T" -gt 0 ] && [ $((cx - AX - AW / 2)) -ge -1 ] && [ $((cx - AX - AW / 2)) -le 1 ] &&
        [ $((cy - AY - AH / 2)) -ge -1 ] && [ $((cy - AY - AH / 2)) -le 1 ]
}
wait_for 5 frame_centred || { frame_centred || true; fail "not centred: $FRAME_INFO"; }
client_place
xdotool mousemove 0 0
sleep 0.5

import -window root "$WORK/screen.png"
convert "$WORK/screen.png" -crop "632x416+$X+$Y" +repage txt:- |
    sed -n 's/^\([0-9]*\),\([0-9]*\): .* \(#[0-9A-F]\{6\}\).*/\1 \2 \3/p' >"$WORK/pixels.txt"
pixel() { awk -v x="$1" -v y="$2" '$1 == x && $2 == y {print $3; exit}' "$WORK/pixels.txt"; }

# Faces in client pixels: left top width height, from the window table's twips / 15 (a control
# in a frame adds the frame's place).
declare -A FACE=(
    [Run]="16 112 57 25 #00FF00" [Hold]="16 144 57 25 #FF0000"
    [GenMode]="96 112 57 25 #00FFFF" [ReadMode]="96 144 57 25 #00FFFF"
    [RegenOff]="176 112 105 25 #00FFFF" [RegenOn]="176 144 105 25 #00FFFF"
    [CommSel]="200 40 65 21 #FF8000"
    [TCMode]="40 240 137 21 #FFFF00" [ModeSetButton]="216 240 41 20 #00FFFF"
    [TimeSetButton]="144 336 41 20 #00FFFF" [JamTime]="192 336 41 20 #00FFFF"
    [ClrTime]="240 336 41 20 #00FFFF" [UserSetButton]="144 368 41 20 #00FFFF"
    [JamUser]="192 368 41 20 #00FFFF" [ClrUser]="240 368 41 20 #00FFFF"
    [WindowMode]="408 224 201 21 #FFFF00" [DisplayMode]="408 256 201 21 #FFFF00"
    [SendButton]="520 296 89 33 #00FFFF" [BlankButton]="312 360 73 25 #FF0000"
    [UnBlank]="392 360 73 25 #00FF00" [Reset]="472 360 137 25 #FFFF00"
)
for name in "${!FACE[@]}"; do
    read -r l t w h colour <<<"${FACE[$name]}"
    # Four points near the corners, clear of border, focus ring and caption; two more at the
    # middle of the top and bottom edges.
    for xy in "$((l + 5)) $((t + 5))" "$((l + w - 6)) $((t + 5))" "$((l + 5)) $((t + h - 6))" \
        "$((l + 5)) $((t + h / 2))" "$((l + w / 2)) $((t + 5))" "$((l + w / 2)) $((t + h - 6))"; do
        set -- $xy
        # A list's text starts at its left end and its arrow sits at its right end.
        case $name in
        CommSel | TCMode | WindowMode | DisplayMode)
            [ "$1" -gt $((l + w - 22)) ] && continue
            [ "$2" = $((t + h / 2)) ] && set -- $((l + 2)) "$2"
            ;;
        esac
        got=$(pixel "$1" "$2")
        [ "$got" = "$colour" ] || fail "$name at $1,$2 is $got, not $colour"
    done
done
# Inside the three frames, away from their controls.
for xy in "14 270" "280 270" "14 398" "280 398" "302 390" "618 390" "618 120" "302 300"; do
    set -- $xy
    got=$(pixel "$1" "$2")
    [ "$got" = "#C0C0C0" ] || fail "inside a frame at $1,$2 is $got, not #C0C0C0"
done
echo "window manager: passed"
