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
elapsed_since() { awk -v from="$1" -v now="$EPOCHREALTIME" 'BEGIN { printf "%.2f", now - from }'; }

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

# check_stream NAME BYTES COUNT: the stream NAME answered each of its COUNT commands once, in
# order; every command told sent is at the far end BYTES, whole and once; of those told not sent
# at most the two the port held at the loss arrived, never one told sent is missing.
check_stream() {
    local name=$1 bytes=$2 count=$3
    in_guest 60 wait-file "/tmp/$name.rc" 50 || fail "the stream $name did not end"
    rig exec "$qga" 10 "cat /tmp/$name.out" >"$run/$name.out"
    rig exec "$qga" 10 "cat /tmp/$name.err" >"$run/$name.err"
    stream_status=$(rig exec "$qga" 10 "cat /tmp/$name.rc")
    local told
    told=$(sed -E 's/^(ok|error) user ([0-9]{8}).*/\2/' "$run/$name.out" | tr '\n' ' ')
    [ "$told" = "$(seq -f '%08g' -s ' ' 1 "$count") " ] ||
        fail "the stream's answers are not one for each command in order: $(head -c 2000 "$run/$name.out")"
    grep -E '^ok user ' "$run/$name.out" | cut -d' ' -f3 >"$run/$name.sent"
    grep -E '^error user ' "$run/$name.out" | cut -d' ' -f3 >"$run/$name.unsent" || true
    rig frames "$bytes" 02 >"$run/$name.arrived" || fail "the far end of $name holds a broken frame"
    [ "$(sort "$run/$name.arrived" | uniq -d)" = "" ] || fail "a frame of $name arrived twice"
    local missing extra
    missing=$(comm -23 "$run/$name.sent" "$run/$name.arrived" | tr '\n' ' ')
    [ -z "$missing" ] || fail "told sent but not at the far end: $missing"
    extra=$(comm -13 "$run/$name.sent" "$run/$name.arrived" | tr '\n' ' ')
    [ "$(wc -w <<<"$extra")" -le 2 ] || fail "told not sent but at the far end: $extra"
}

# Cases 2 and 3: the unit's adapter unplugged under a stream through the panel, and plugged back
# with its serial number 3.5 s later while another program still holds the old descriptor: the
# panel opens it again by itself under its new number within about two seconds, and the stream
# goes on to its end.
case_unplug_and_back() {
    case_name="the unit's adapter unplugged under a stream and plugged back"
    local config=usb pid count=40
    in_guest 10 settings vxoperator "$config" "$unit_by_id"
    pid=$(in_guest 10 panel vxoperator "$config")
    panel_pid=$pid
    in_guest 30 wait-open "$pid" "$unit_by_id" 20 >/dev/null || fail "the panel did not open $unit_by_id"
    : >"$run/cable1.bytes"
    rig exec "$qga" 5 "setsid /host/guest.sh queue /dev/ttyUSB0 14 >/tmp/queue.out 2>&1 </dev/null &"
    in_guest 10 stream vxoperator "$config" across-unplug "$count" 0.25 user
    sleep 2.5
    usb_unplug unit
    in_guest 10 wait-path "$unit_by_id" gone 5 || fail "the unit's by-id link stayed after device_del"
    sleep 3.5
    usb_plug unit 1 "$unit_serial" 1
    local plugged=$EPOCHREALTIME back
    back=$(in_guest 30 wait-open "$pid" "$unit_by_id" 4) ||
        fail "the panel did not open the unit's adapter again within 4 s of its return"
    echo "drivers: the panel had the adapter open again as $back $(elapsed_since "$plugged") s after device_add"
    [ "$back" = /dev/ttyUSB1 ] ||
        fail "the adapter came back as $back while the old ttyUSB0 was held: a case unlike itself"
    check_stream across-unplug "$run/cable1.bytes" "$count"
    grep -q '^ok user 000000'"$count"'$' "$run/across-unplug.out" ||
        fail "the stream's last command, after the return, was not sent"
    ! grep -v -E '^(ok user|error user [0-9]+ was not sent: .*did not open again in time)' \
        "$run/across-unplug.out" || fail "a stream's answer other than ok or waited-for"
    echo "drivers: TIOCOUTQ of another descriptor across the loss: $(rig exec "$qga" 5 'cat /tmp/queue.out' | tr '\n' ' ')"
    echo "drivers: $case_name: ok ($(wc -l <"$run/across-unplug.unsent") of $count told not sent)"
}

run_cases() {
    start_recorders
    case_sends
    case_unplug_and_back
}
