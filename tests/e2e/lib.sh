# SPDX-License-Identifier: MIT
# Drives the real panel under Xvfb, beside vx731k-sim, as an operator would.
# Usage from a test: source lib.sh PANEL SIM
set -euo pipefail

PANEL_BIN=$1
SIM_BIN=$2
WORK=$(mktemp -d)
CONFIG_HOME=$WORK/config
INI=$CONFIG_HOME/731k/731k.ini
mkdir -p "$CONFIG_HOME/731k"
# The panel's socket for later starts goes in a runtime folder of this test's own.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
PIDS=()

cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$WORK/sim.jsonl" ] && { echo "--- frames seen:" >&2; cat "$WORK/sim.jsonl" >&2; }
    [ -s "$WORK/panel.log" ] && { echo "--- the panel said:" >&2; cat "$WORK/panel.log" >&2; }
    [ -n "${DISPLAY:-}" ] && { echo "--- windows shown:" >&2; shown_windows >&2; }
    [ -n "${PANEL_PID:-}" ] && ! kill -0 "$PANEL_PID" 2>/dev/null && echo "--- the panel has ended" >&2
    exit 1
}

# Each window on the screen: its title and size.
shown_windows() {
    local id
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "$(xdotool getwindowname "$id" 2>/dev/null) $(xwininfo -id "$id" 2>/dev/null |
            awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')"
    done
}

# Waits until a command succeeds, up to about $1 seconds.
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 20))
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.05
    done
}

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xvfb.sh"

start_display() {
    start_xvfb 1280x1024x24 "$WORK/xvfb.log" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    PIDS+=("$XVFB_PID")
}

# Starts openbox and waits until it manages windows. It names itself on the root window before
# it is ready: a window mapped then may never be managed, so a probe window is mapped every second
# until one gets openbox's frame; a slow one still counts when it does.
start_window_manager() {
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    PIDS+=($!)
    wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK || fail "openbox did not start"
    local try probes=() managed=1
    for try in $(seq 1 30); do
        xmessage -name vx731k-wm-probe "probe $try" 2>/dev/null &
        probes+=($!)
        if wait_for 1 probe_framed; then
            managed=0
            break
        fi
    done
    kill "${probes[@]}" 2>/dev/null || true
    wait "${probes[@]}" 2>/dev/null || true
    [ "$managed" = 0 ] || fail "openbox manages no window"
}

probe_framed() {
    local id
    id=$(xdotool search --onlyvisible --classname '^vx731k-wm-probe$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && xprop -id "$id" _NET_FRAME_EXTENTS | grep -q '='
}

# Starts the simulator on a new pseudo-terminal; DEVICE is a link to it of this test's own, new
# at each start. Terminal numbers are the machine's: one that another program takes after this
# simulator ended must not be reached by the name this test gave the panel, and the simulator
# removes its link as it ends.
SIM_STARTS=0
start_sim() {
    SIM_STARTS=$((SIM_STARTS + 1))
    DEVICE=$WORK/unit-$SIM_STARTS
    : >"$WORK/sim.jsonl"
    "$SIM_BIN" --json --link "$DEVICE" </dev/null >"$WORK/sim.jsonl" 2>"$WORK/sim.err" &
    SIM_PID=$!
    PIDS+=($SIM_PID)
    wait_for 10 grep -q '"device"' "$WORK/sim.jsonl" || fail "the simulator printed no device"
}

point_port() { # point_port N PATH
    printf '[Ports]\nCom%s=%s\n' "$1" "$2" >"$INI"
}

start_panel() {
    XDG_CONFIG_HOME=$CONFIG_HOME "$PANEL_BIN" >"$WORK/panel.log" 2>&1 &
    PANEL_PID=$!
    PIDS+=($PANEL_PID)
}

# The id of the main window, once it is mapped.
main_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^VX-731K Control Panel$' 2>/dev/null); do
        if [ "$(xwininfo -id "$id" | awk '/Width:/ {print $2}')" = 632 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

warning_box() {
    local id
    for id in $(xdotool search --onlyvisible --name '^VX-731K Control Panel$' 2>/dev/null); do
        if [ "$(xwininfo -id "$id" | awk '/Width:/ {print $2}')" != 632 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

wait_main_window() {
    wait_for 30 main_window || fail "the main window did not appear"
    WINDOW=$(main_window)
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    WIN_X=$X
    WIN_Y=$Y
}

# Client-area centre of each control, in pixels (places in twips / 15, frames added).
declare -A PLACE=(
    [Run]="44 124" [Hold]="44 156" [GenMode]="124 124" [ReadMode]="124 156"
    [RegenOff]="228 124" [RegenOn]="228 156" [CommSel]="232 50"
    [TCMode]="108 250" [ModeSetButton]="236 250"
    [TimeSet]="104 345" [TimeSetButton]="164 346" [JamTime]="212 346" [ClrTime]="260 346"
    [UserSet]="104 377" [UserSetButton]="164 378" [JamUser]="212 378" [ClrUser]="260 378"
    [HpScrollUp]="384 78" [HpScrollDown]="384 170" [VpScrollUp]="424 78"
    [VpScrollDown]="424 170" [HsScrollUp]="496 78" [VsScrollUp]="536 78"
    [WindowMode]="508 234" [DisplayMode]="508 266" [BlockFont]="410 312"
    [SendButton]="564 312" [BlankButton]="348 372" [UnBlank]="428 372" [Reset]="540 372"
)

click() { # click CONTROL
    local xy
    read -r -a xy <<<"${PLACE[$1]}"
    xdotool mousemove $((WIN_X + xy[0])) $((WIN_Y + xy[1])) sleep 0.05 click 1
    sleep 0.15
}

keys() { xdotool key --delay 40 "$@"; sleep 0.15; }
type_text() { xdotool type --delay 40 "$1"; sleep 0.15; }

frame_count() { grep -c '"command"' "$WORK/sim.jsonl" || true; }

frames_at_least() { [ "$(frame_count)" -ge "$1" ]; }

# Waits for the simulator to have decoded N frames in all; the count is taken anew each try.
wait_frames() {
    wait_for 10 frames_at_least "$1" || fail "expected $1 frames, saw $(frame_count)"
}

# The n-th decoded frame (1 first) as its spaced hex.
frame_hex() {
    grep '"command"' "$WORK/sim.jsonl" | sed -n "${1}p" | sed 's/.*"frame":"\([^"]*\)".*/\1/'
}

expect_frame() { # expect_frame N HEX
    local got
    got=$(frame_hex "$1")
    [ "$got" = "$2" ] || fail "frame $1: expected '$2', got '$got'"
}

stored() { # stored KEY
    awk -F= -v key="$1" '/^\[/ {s = ($0 == "[Startup]")} s && $1 == key {print $2}' "$INI"
}

stored_is() { [ "$(stored "$1")" = "$2" ]; }

# The panel saves each key after the frames leave, so the last frame seen may come before them.
expect_stored() {
    wait_for 5 stored_is "$1" "$2" || fail "stored $1: expected '$2', got '$(stored "$1")'"
}

TRAILER="24 56 58 2D 37 33 31 4B"
