#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The drivers phase: the programs of a build against a real kernel's 8250 UART and ftdi_sio USB
# adapters, in a QEMU guest booted once for all cases (cases.sh). The unit's end of each line is
# read here on the host: the 16550's host pty and each adapter's chardev socket, whose connection
# is the adapter's cable. Usage: tests/drivers/run.sh BUILD-DIR [CASE...]: the cases named
# (cases.sh's functions, in the order given, each after what it needs), else all. Needs root for
# the image.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
started=$SECONDS
image=$("$here/image.sh")
boot=${image%.img}.boot

run=$(mktemp -d /tmp/vx731k-drivers.XXXXXX)
chmod 755 "$run"
share=$run/share
mkdir -p "$share/bin"
cp "$build/panel/vx731k-panel" "$build/tools/sender/vx731k-send" "$share/bin/"
cp "$here/guest.sh" "$share/"
qmp=$run/qmp.sock
qga=$run/qga.sock
qemu_pid=
recorders=()

shut_down() {
    local status=$?
    # A step that failed without its case's words: the case and the guest's report still.
    if [ "$status" != 0 ] && [ -z "${reported:-}" ] && [ -n "${case_name:-}" ]; then
        echo "drivers: FAILED: $case_name: a step failed (above)" >&2
        in_guest 30 report >&2 || true
    fi
    if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
        "$here/rig.py" qmp "$qmp" quit >/dev/null 2>&1 || true
        for _ in $(seq 50); do kill -0 "$qemu_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$qemu_pid" 2>/dev/null || true
    fi
    local pid
    for pid in "${recorders[@]}"; do
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    [ "$status" = 0 ] || { echo "--- the guest's console, last lines"; tail -n 15 "$run/console.log"; } >&2
    rm -rf "$run"
    exit "$status"
}
trap shut_down EXIT
trap 'exit 130' INT TERM

# Four USB adapters' cables, plugged in as the cases need them (usb_plug).
usb_chardevs=()
for n in 1 2 3 4; do
    usb_chardevs+=(-chardev "socket,id=cable$n,path=$run/cable$n.sock,server=on,wait=off")
done
qemu-system-x86_64 -accel tcg,thread=multi,tb-size=256 -smp 2 -m 1024 -nodefaults \
    -display none -vga none -no-reboot -nic none \
    -kernel "$boot/vmlinuz" -initrd "$boot/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/sbin/vx731k-init panic=-1 quiet" \
    -drive "file=$image,if=virtio,format=raw,snapshot=on" \
    -serial "file:$run/console.log" -chardev pty,id=unit -serial chardev:unit \
    -virtfs "local,path=$share,mount_tag=host,security_model=none,readonly=on" \
    -device virtio-serial-pci \
    -chardev "socket,id=qga0,path=$qga,server=on,wait=off" \
    -device virtserialport,chardev=qga0,name=org.qemu.guest_agent.0 \
    -qmp "unix:$qmp,server=on,wait=off" \
    -device qemu-xhci,id=xhci "${usb_chardevs[@]}" \
    >"$run/qemu.log" 2>&1 &
qemu_pid=$!

source "$here/cases.sh"
"$here/rig.py" wait-agent "$qga" 180 "$qemu_pid" || { cat "$run/qemu.log" >&2; exit 1; }
echo "drivers: guest up in $((SECONDS - started)) s"
run_cases "${@:2}"
echo "drivers phase: $((SECONDS - started)) s"
