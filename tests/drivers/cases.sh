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
# The xHCI's PCI address follows from run.sh's devices.
by_path_of() { echo "/dev/serial/by-path/pci-0000:00:04.0-usb-0:$1:1.0-port0"; }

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
    reported=1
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
plugged=()
usb_plug() {
    plugged+=("$1")
    rig qmp "$qmp" device_add "{\"driver\": \"usb-serial\", \"id\": \"$1\", \
\"chardev\": \"cable$2\", \"serial\": \"$3\", \"bus\": \"xhci.0\", \"port\": \"$4\"}" >/dev/null ||
        fail "device_add $1 failed"
}
usb_unplug() {
    local id kept=()
    for id in "${plugged[@]}"; do [ "$id" = "$1" ] || kept+=("$id"); done
    plugged=("${kept[@]}")
    rig qmp "$qmp" device_del "{\"id\": \"$1\"}" >/dev/null || fail "device_del $1 failed"
}

# The unit's adapter on USB port 1, where the first cases leave it.
unit_plugged() {
    [[ " ${plugged[*]} " == *" unit "* ]] && return 0
    usb_plug unit 1 "$unit_serial" 1
    in_guest 10 wait-path "$unit_by_id" there 5 || fail "no by-id link for the unit's adapter"
}

# No panel, no adapter: where the USB cases start.
usb_cleared() {
    if [ -n "${panel_pid:-}" ]; then
        in_guest 20 stop "$panel_pid" TERM 10 || fail "the panel did not end on SIGTERM"
        panel_pid=
    fi
    local id
    for id in "${plugged[@]}"; do usb_unplug "$id"; done
    in_guest 10 wait-path /dev/ttyUSB0 gone 5 || fail "ttyUSB0 stayed after device_del"
    in_guest 10 wait-path /dev/ttyUSB1 gone 5 || fail "ttyUSB1 stayed after device_del"
}

start_recorders() {
    local pty
    pty=$(rig pty "$qmp" unit) || fail "QEMU names no pty for the 16550"
    # rig.py itself, not the function, so that $! is the recorder's own PID.
    "$here/rig.py" record pty "$pty" "$run/ttyS1.bytes" &
    recorders+=($!)
    recorder_ttyS1=$!
    local n
    for n in 1 2 3 4; do
        "$here/rig.py" record socket "$run/cable$n.sock" "$run/cable$n.bytes" &
        recorders+=($!)
    done
    touch "$run"/{ttyS1,cable1,cable2,cable3,cable4}.bytes
}

# Case 1: RUN, SEND DATA and a command through the panel reach the unit byte for byte on the
# 16550 and on the adapter's by-id name, and --ports tells both as they are.
case_sends() {
    case_name="commands through the panel reach the unit"
    local config port pid
    unit_plugged
    in_guest 20 facts | sed 's/^/drivers: the guest says: /'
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
        # Com2 and Com3 keep the system's names: the unit's 16550 and a ttyS2 with no UART.
        as_operator vxoperator "$config" 20 vx731k-panel --ports
        [ "$status" = 0 ] || fail "--ports: exit $status: $err"
        local line
        for line in "  Com1: $port (present)" "  Com2: /dev/ttyS1 (present)" \
            "  Com3: /dev/ttyS2 (the name is there, but no serial hardware answers at it)"; do
            grep -qxF "$line" <<<"$out" || fail "--ports does not say \"$line\": $out"
        done
        sed -n '/^Serial devices on this computer:/,$p' <<<"$out" >"$run/devices"
        grep -q '^  /dev/ttyS1' "$run/devices" && grep -qF "($unit_by_id)" "$run/devices" &&
            ! grep -q '/dev/ttyS2' "$run/devices" ||
            fail "--ports does not list the 16550 and the adapter alone: $out"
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
    told=$(sed -E 's/^(ok|error [a-z]+) user ([0-9]{8}).*/\2/' "$run/$name.out" | tr '\n' ' ')
    [ "$told" = "$(seq -f '%08g' -s ' ' 1 "$count") " ] ||
        fail "the stream's answers are not one for each command in order: $(head -c 2000 "$run/$name.out")"
    grep -E '^ok user ' "$run/$name.out" | cut -d' ' -f3 >"$run/$name.sent"
    grep -E '^error [a-z]+ user ' "$run/$name.out" | cut -d' ' -f4 >"$run/$name.unsent" || true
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
    local config=usb pid count=60
    unit_plugged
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
    # Bounded for the guest's USB enumeration under emulation on two busy cores; the time is told.
    back=$(in_guest 30 wait-open "$pid" "$unit_by_id" 8) ||
        fail "the panel did not open the unit's adapter again within 8 s of its return"
    echo "drivers: the panel had the adapter open again as $back $(elapsed_since "$plugged") s after device_add"
    [ "$back" = /dev/ttyUSB1 ] ||
        fail "the adapter came back as $back while the old ttyUSB0 was held: a case unlike itself"
    check_stream across-unplug "$run/cable1.bytes" "$count"
    grep -q '^ok user 000000'"$count"'$' "$run/across-unplug.out" ||
        fail "the stream's last command, after the return, was not sent"
    ! grep -v -E '^(ok user|error failed user [0-9]+ was not sent: .*did not open again in time)' \
        "$run/across-unplug.out" || fail "a stream's answer other than ok or waited-for"
    echo "drivers: TIOCOUTQ of another descriptor across the loss: $(rig exec "$qga" 5 'cat /tmp/queue.out' | tr '\n' ' ')"
    echo "drivers: $case_name: ok ($(wc -l <"$run/across-unplug.unsent") of $count told not sent)"
}

# Case 6: while the panel holds the unit's adapter, vx731k-send --direct by another of its names
# is refused, naming the panel, for the same user, another user in dialout and root, and nothing
# reaches the unit.
case_direct_refused() {
    case_name="--direct beside the panel is refused"
    local number user name
    number=$(in_guest 10 wait-open "$panel_pid" "$unit_by_id" 5) || fail "the panel does not hold the unit"
    : >"$run/cable1.bytes"
    for user in vxoperator vxoperator2 root; do
        for name in "$unit_by_id" "$number"; do
            as_operator "$user" usb 20 vx731k-send --direct --port "$name" run
            [ "$status" != 0 ] || fail "$user's --direct --port $name was sent: $out $err"
            grep -qi 'panel' <<<"$err" || fail "$user's refusal on $name names no panel: $err"
        done
    done
    sleep 0.5
    [ ! -s "$run/cable1.bytes" ] || fail "a refused sender's frame reached the unit"
    echo "drivers: $case_name: ok (root: $err)"
}

# Case 7: the panel killed with SIGKILL while it holds the adapter: the same user's next panel
# opens it, as a real terminal drops its exclusive hold at its last close.
case_killed_panel() {
    case_name="a SIGKILLed panel's successor opens the adapter"
    in_guest 20 stop "$panel_pid" KILL 10 || fail "the panel did not end on SIGKILL"
    panel_pid=$(in_guest 10 panel vxoperator usb)
    in_guest 30 wait-open "$panel_pid" "$unit_by_id" 20 >/dev/null ||
        fail "the new panel did not open the adapter the killed one held"
    : >"$run/cable1.bytes"
    as_operator vxoperator usb 20 vx731k-send --port Com1 run
    [ "$status" = 0 ] || fail "run through the new panel: exit $status: $err"
    expect_bytes "$run/cable1.bytes" "$run_frame"
    echo "drivers: $case_name: ok"
}

# Case 4: another adapter (another serial number) plugged in the unit's place under a port named
# by its ttyUSB number: the port stays closed and the sender's refusal names both serial numbers;
# the unit's adapter then plugged into another USB port is opened there.
case_another_adapter() {
    case_name="another adapter in the unit's place"
    usb_cleared
    usb_plug unit 1 "$unit_serial" 1
    in_guest 10 wait-path "$unit_by_id" there 5 || fail "the unit's adapter did not come back"
    [ "$(rig exec "$qga" 5 "readlink -f $unit_by_id")" = /dev/ttyUSB0 ] || fail "the unit is not ttyUSB0"
    in_guest 10 settings vxoperator number /dev/ttyUSB0
    panel_pid=$(in_guest 10 panel vxoperator number)
    in_guest 30 wait-open "$panel_pid" /dev/ttyUSB0 20 >/dev/null || fail "the panel did not open /dev/ttyUSB0"
    usb_unplug unit
    in_guest 10 wait-closed "$panel_pid" 5 || fail "the panel kept the unplugged adapter"
    in_guest 10 wait-path "$unit_by_id" gone 5 || fail "the unit's by-id link stayed after device_del"
    : >"$run/cable2.bytes"
    usb_plug other 2 "$other_serial" 1
    in_guest 10 wait-path "$(by_id_of "$other_serial")" there 5 || fail "the other adapter did not come"
    [ "$(rig exec "$qga" 5 "readlink -f $(by_id_of "$other_serial")")" = /dev/ttyUSB0 ] ||
        fail "the other adapter is not ttyUSB0"
    # The watch looks every second: three looks.
    sleep 3
    [ -z "$(in_guest 10 holds "$panel_pid")" ] ||
        fail "the panel opened the other adapter: it holds $(in_guest 10 holds "$panel_pid")"
    as_operator vxoperator number 20 vx731k-send --port Com1 run
    [ "$status" != 0 ] || fail "a command was sent to the other adapter: $out"
    grep -q "$other_serial" <<<"$err" && grep -q "$unit_serial" <<<"$err" ||
        fail "the refusal does not name the adapter there and the unit's: $err"
    local words=$err
    sleep 0.5
    [ ! -s "$run/cable2.bytes" ] || fail "a frame reached the other adapter"
    : >"$run/cable1.bytes"
    usb_plug unit 1 "$unit_serial" 2
    local moved
    moved=$(in_guest 30 wait-open "$panel_pid" "$unit_by_id" 8) ||
        fail "the panel did not open the unit's adapter on another USB port"
    as_operator vxoperator number 20 vx731k-send --port Com1 run
    sleep 0.5
    [ ! -s "$run/cable2.bytes" ] ||
        fail "Com1's run reached the other adapter, now under Com1's name, while the panel" \
            "held the unit's adapter as $moved (the sender said: $status $out $err)"
    [ "$status" = 0 ] || fail "run to the unit on its new USB port: exit $status: $err"
    expect_bytes "$run/cable1.bytes" "$run_frame"
    echo "drivers: $case_name: ok (refused with: $words; then opened $moved on USB port 2)"
}

# Case 5: two adapters without a serial number on USB ports 3 and 4, each a panel's, swapped:
# each panel opens again the adapter on its own USB port, under the other's number now.
case_swapped_without_serial() {
    case_name="two adapters without a serial number swapped"
    usb_cleared
    usb_plug left 3 "" 3
    in_guest 10 wait-path "$(by_path_of 3)" there 5 || fail "no adapter on USB port 3"
    usb_plug right 4 "" 4
    in_guest 10 wait-path "$(by_path_of 4)" there 5 || fail "no adapter on USB port 4"
    in_guest 10 settings vxoperator port3 /dev/ttyUSB0
    in_guest 10 settings vxoperator port4 /dev/ttyUSB1
    local port3 port4
    port3=$(in_guest 10 panel vxoperator port3)
    port4=$(in_guest 10 panel vxoperator port4)
    in_guest 30 wait-open "$port3" "$(by_path_of 3)" 20 >/dev/null || fail "no panel on USB port 3"
    in_guest 30 wait-open "$port4" "$(by_path_of 4)" 20 >/dev/null || fail "no panel on USB port 4"
    usb_unplug left
    usb_unplug right
    in_guest 10 wait-closed "$port3" 5 || fail "the panel kept USB port 3's unplugged adapter"
    in_guest 10 wait-closed "$port4" 5 || fail "the panel kept USB port 4's unplugged adapter"
    # Port 4 first: it is ttyUSB0 now, and port 3 ttyUSB1.
    usb_plug left 3 "" 4
    in_guest 10 wait-path "$(by_path_of 4)" there 5 || fail "no adapter on USB port 4"
    usb_plug right 4 "" 3
    in_guest 10 wait-path "$(by_path_of 3)" there 5 || fail "no adapter on USB port 3"
    local seen3 seen4
    seen3=$(in_guest 30 wait-open "$port3" "$(by_path_of 3)" 8) ||
        fail "USB port 3's panel did not open the adapter on USB port 3"
    seen4=$(in_guest 30 wait-open "$port4" "$(by_path_of 4)" 8) ||
        fail "USB port 4's panel did not open the adapter on USB port 4"
    [ "$seen3" = /dev/ttyUSB1 ] && [ "$seen4" = /dev/ttyUSB0 ] ||
        fail "the numbers did not swap: port 3 is $seen3, port 4 $seen4"
    sleep 1
    [ "$(in_guest 10 holds "$port3")" = "$seen3 " ] && [ "$(in_guest 10 holds "$port4")" = "$seen4 " ] ||
        fail "a panel holds another port's adapter: $(in_guest 10 holds "$port3") / $(in_guest 10 holds "$port4")"
    in_guest 20 stop "$port3" TERM 10 || fail "a panel did not end on SIGTERM"
    in_guest 20 stop "$port4" TERM 10 || fail "a panel did not end on SIGTERM"
    echo "drivers: $case_name: ok"
}

# The driver's queue at a loss: the host stops reading the 16550's far end partway through a long
# command line on the sender's own open, so the 8250's output queue (TIOCOUTQ) fills. Once the
# line has taken nothing for 2 s the sender fails, and the bytes it tells not sent and those it
# tells the port held (the driver's queue among them) make up the rest of the line; every command
# told sent is at the far end.
case_queue_at_a_stall() {
    case_name="the 16550's queue at a stalled line"
    local count=8000 frame=17 status
    in_guest 10 settings vxoperator uart /dev/ttyS1
    : >"$run/ttyS1.bytes"
    kill -STOP "$recorder_ttyS1"
    rig exec "$qga" 5 "setsid /host/guest.sh queue /dev/ttyS1 20 >/tmp/queue-uart.out 2>&1 </dev/null &"
    status=$(in_guest 90 many vxoperator uart stall "$count" /dev/ttyS1) || fail "the sender did not end"
    err=$(rig exec "$qga" 10 "cat /tmp/stall.err")
    local queue
    queue=$(rig exec "$qga" 10 "cat /tmp/queue-uart.out" | sort -n | tail -n 1)
    kill -CONT "$recorder_ttyS1"
    [ "$status" = 1 ] || fail "the stalled send ended with $status: ${err:0:600}"
    local sent unsent held
    sent=$(sed -n 's/.*Sent before the failure: //p' <<<"$err" | grep -o 'user ' | wc -l)
    unsent=$(sed -nE 's/.* was not sent: ([0-9]+) bytes queued for .*/\1/p' <<<"$err" | head -n 1)
    held=$(sed -nE 's/.* ([0-9]+) more bytes that the port held may still go\..*/\1/p' <<<"$err" | head -n 1)
    [ -n "$unsent" ] && [ "$sent" -gt 0 ] || fail "no count of what was not sent: ${err:0:600}"
    echo "drivers: TIOCOUTQ of the 16550 while stalled: $(rig exec "$qga" 10 "cat /tmp/queue-uart.out" | tr '\n' ' ' | tail -c 300)"
    held=${held:-0}
    local not_left=$((unsent + held)) rest=$(((count - sent) * frame))
    [ "$not_left" -le "$rest" ] && [ "$not_left" -gt $((rest - frame)) ] ||
        fail "$sent commands told sent, $unsent bytes not sent and $held held: not the $rest" \
            "bytes left of the line (the 8250's queue held up to $queue)"
    # What arrives once the far end reads again: every command told sent, then at most what the
    # port held.
    local arrived tries=100 expected
    while [ "$tries" -gt 0 ]; do
        arrived=$(stat -c %s "$run/ttyS1.bytes")
        [ "$arrived" -ge $((sent * frame)) ] && break
        sleep 0.1
        tries=$((tries - 1))
    done
    sleep 1
    arrived=$(stat -c %s "$run/ttyS1.bytes")
    [ "$arrived" -ge $((sent * frame)) ] && [ "$arrived" -le $((sent * frame + held + frame)) ] ||
        fail "$arrived bytes arrived, for $sent commands told sent and $held bytes held"
    expected=$(for n in $(seq -f '%08g' 1 "$sent"); do printf '%s' "$n" | od -An -tx1 | tr -d ' \n'; printf '02%s' "$trailer"; done)
    [ "$(head -c $((sent * frame)) "$run/ttyS1.bytes" | od -An -tx1 -v | tr -d ' \n')" = "$expected" ] ||
        fail "the commands told sent are not the far end's first bytes"
    echo "drivers: $case_name: ok ($sent of $count told sent, $unsent bytes not sent, $held held;" \
        "TIOCOUTQ up to $queue; $arrived bytes arrived)"
}

# A panel ended while its 16550's far end takes nothing and the 8250 still holds bytes: the last
# close would wait the driver's closing_wait (30 s) for them in the event thread; the panel ends
# on SIGTERM within the 10 s its stop is given.
case_quit_at_a_stall() {
    case_name="a panel ended at a stalled 16550"
    local pid queue
    in_guest 10 settings vxoperator uart /dev/ttyS1
    pid=$(in_guest 10 panel vxoperator uart)
    in_guest 30 wait-open "$pid" /dev/ttyS1 20 >/dev/null || fail "the panel did not open /dev/ttyS1"
    kill -STOP "$recorder_ttyS1"
    # One command line of 8000 frames through the panel: 70 s of the wire, more than the host
    # pty takes unread.
    rig exec "$qga" 5 "setsid sh -c '/host/guest.sh as vxoperator uart /host/bin/vx731k-send \
--port Com1 \$(seq -f \"user %08g\" 1 8000) >/dev/null 2>/tmp/quit-stall.err; echo \$? >/tmp/quit-stall.rc' \
</dev/null >/dev/null 2>&1 &"
    local tries=90
    while [ "$tries" -gt 0 ]; do
        queue=$(in_guest 5 outq /dev/ttyS1)
        # A whole frame held: the host pty is full and the line takes nothing more.
        [ "${queue:-0}" -ge 17 ] 2>/dev/null && break
        sleep 0.5
        tries=$((tries - 1))
    done
    [ "${queue:-0}" -ge 17 ] 2>/dev/null || { kill -CONT "$recorder_ttyS1"; fail "the 8250 held nothing to wait for: $queue"; }
    in_guest 20 stop "$pid" TERM 10 || { kill -CONT "$recorder_ttyS1"; fail "the panel did not end on SIGTERM with $queue bytes in the 8250's queue"; }
    kill -CONT "$recorder_ttyS1"
    in_guest 60 wait-file /tmp/quit-stall.rc 50 || fail "the stream through the ended panel did not end"
    echo "drivers: $case_name: ok ($queue bytes in the 8250's queue)"
}

# Case 8: the 16550 with nobody at its far end: the driver takes the frames and they are told
# sent, as on a 3-wire line whose cable was pulled.
case_nobody_on_the_uart() {
    case_name="the 16550 with nobody at the far end"
    kill "$recorder_ttyS1"
    local pid words=()
    for n in $(seq -f '%08g' 1 60); do words+=(user "$n"); done
    in_guest 10 settings vxoperator uart /dev/ttyS1
    pid=$(in_guest 10 panel vxoperator uart)
    in_guest 30 wait-open "$pid" /dev/ttyS1 20 >/dev/null || fail "the panel did not open /dev/ttyS1"
    as_operator vxoperator uart 30 vx731k-send --verbose --port Com1 "${words[@]}"
    [ "$status" = 0 ] || fail "the frames were not all told sent: exit $status: $err"
    [ "$(grep -c '^' <<<"$out")" = 60 ] || fail "not a line for each of 60 commands: $out"
    as_operator vxoperator uart 30 vx731k-send --direct --port /dev/ttyS1 "${words[@]}"
    [ "$status" != 0 ] || fail "--direct beside the panel on the 16550 was sent"
    in_guest 20 stop "$pid" TERM 10 || fail "the panel did not end on SIGTERM"
    as_operator vxoperator uart 30 vx731k-send --direct --port /dev/ttyS1 "${words[@]}"
    [ "$status" = 0 ] || fail "--direct frames were not all told sent: exit $status: $err"
    echo "drivers: $case_name: ok"
}

run_cases() {
    start_recorders
    if [ $# -gt 0 ]; then
        local named
        for named in "$@"; do "$named"; done
        return
    fi
    case_sends
    case_unplug_and_back
    case_direct_refused
    case_killed_panel
    case_swapped_without_serial
    case_queue_at_a_stall
    case_quit_at_a_stall
    case_nobody_on_the_uart
    case_another_adapter
}
