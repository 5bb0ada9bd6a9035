# SPDX-License-Identifier: MIT
# The drivers phase's cases, sourced by run.sh once the guest answers: each run in the guest as an
# ordinary user in dialout, the unit's end read here. A case that fails says what it saw, with the
# guest's report, and ends the phase.

trailer=2456582d3733314b
run_frame=0103$trailer
# SEND DATA's two frames, for the display line below.
display_frames=010106030fc20b${trailer}010e$trailer
display_words=(display --window 1 --mode stacked --hpos 194 --vpos 58 --hsize 12 --vsize 3
    --font block)
user_frame=313233343536373802$trailer
unit_serial=VX731K0001
other_serial=VX731K0002
by_id_of() { echo "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_$1-if00-port0"; }
unit_by_id=$(by_id_of "$unit_serial")

rig() { "$here/rig.py" "$@"; }

# in_guest SECONDS STEP [ARG...]: one of guest.sh's steps, bounded.
in_guest() {
    local seconds=$1
    shift
    rig exec "$qga" "$seconds" "/host/guest.sh $(printf '%q ' "$@")"
}

# as_operator USER CONFIG SECONDS PROGRAM [ARG...]: one of the programs as USER; its output in
# $out and $err, its exit status in $status.
as_operator() {
    local user=$1 config=$2 seconds=$3 program=$4
    shift 4
    status=0
    out=$(in_guest "$seconds" as "$user" "$config" "/host/bin/$program" "$@" 2>"$run/err") || status=$?
    err=$(cat "$run/err")
}

fail() {
    echo "drivers: FAILED: $case_name: $*" >&2
    {
        echo "--- what each line's far end holds"
        for bytes in "$run"/*.bytes; do
            echo "$(basename "$bytes"): $(od -An -tx1 -v "$bytes" | tr -d ' \n' | tail -c 400)"
        done
        in_guest 30 report || true
    } >&2
    exit 1
}

hex_of() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# expect_bytes FILE HEX: FILE, one line's far end, comes to hold exactly HEX within 10 s.
expect_bytes() {
    local tries=100
    while [ "$tries" -gt 0 ]; do
        [ "$(hex_of "$1")" = "$2" ] && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    fail "the far end holds $(hex_of "$1"), not $2"
}

# usb_plug ID CABLE SERIAL USB-PORT: an FTDI adapter on cable CABLE (1-4) with that serial
# number (empty: none at all) on that port of the guest's xHCI; usb_unplug ID.
usb_plug() {
    rig qmp "$qmp" device_add "{\"driver\": \"usb-serial\", \"id\": \"$1\", \
\"chardev\": \"cable$2\", \"serial\": \"$3\", \"bus\": \"xhci.0\", \"port\": \"$4\"}" >/dev/null ||
        fail "device_add $1 failed"
}
usb_unplug() { rig qmp "$qmp" device_del "{\"id\": \"$1\"}" >/dev/null || fail "device_del $1 failed"; }

start_recorders() {
    rig record pty "$(rig pty "$qmp" unit)" "$run/ttyS1.bytes" &
    recorders+=($!)
    recorder_ttyS1=$!
    local n
    for n in 1 2 3 4; do
        rig record socket "$run/cable$n.sock" "$run/cable$n.bytes" &
        recorders+=($!)
    done
    touch "$run"/{ttyS1,cable1,cable2,cable3,cable4}.bytes
}

# Case 1: RUN, SEND DATA and a command through the panel reach the unit byte for byte on the
# 16550 and on the adapter's by-id name, and --ports tells both as they are.
case_sends() {
    case_name="commands through the panel reach the unit"
    local config port pid
    usb_plug unit 1 "$unit_serial" 1
    in_guest 10 wait-path "$unit_by_id" there 5 || fail "no by-id link for the unit's adapter"
    for port in /dev/ttyS1 "$unit_by_id"; do
        config=sends-$(basename "$port")
        local bytes=$run/ttyS1.bytes
        [ "$port" = /dev/ttyS1 ] || bytes=$run/cable1.bytes
        : >"$bytes"
        in_guest 10 settings vxoperator "$config" "$port"
        pid=$(in_guest 10 panel vxoperator "$config")
        in_guest 30 wait-open "$pid" "$port" 20 >/dev/null || fail "the panel did not open $port"
        as_operator vxoperator "$config" 20 vx731k-send --port Com1 run
        [ "$status" = 0 ] || fail "run on $port: exit $status: $err"
        as_operator vxoperator "$config" 20 vx731k-send --port Com1 "${display_words[@]}"
        [ "$status" = 0 ] || fail "display on $port: exit $status: $err"
        as_operator vxoperator "$config" 20 vx731k-send --port Com1 user 12345678
        [ "$status" = 0 ] || fail "user on $port: exit $status: $err"
        expect_bytes "$bytes" "$run_frame$display_frames$user_frame"
        in_guest 20 stop "$pid" TERM 10 || fail "the panel on $port did not end on SIGTERM"
    done
    echo "drivers: $case_name: ok"
}

run_cases() {
    start_recorders
    case_sends
}
