#!/bin/sh
# SPDX-License-Identifier: MIT
# The guest's whole start: what udev and the agent need, the host's programs on the 9p share, then
# nothing but the agent, which the host drives. Ends the guest when the agent goes.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=620 devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=755 tmpfs /run
mount -t tmpfs -o mode=1777 tmpfs /tmp
mkdir -p /run/lock /run/udev /host
chmod 1777 /run/lock
hostname vx731k-guest
/lib/systemd/systemd-udevd --daemon
udevadm trigger --type=subsystems --action=add
udevadm trigger --type=devices --action=add
udevadm settle --timeout=30
mount -t 9p -o trans=virtio,version=9p2000.L,ro host /host
echo "vx731k-guest: ready"
qemu-ga --method=virtio-serial --path=/dev/virtio-ports/org.qemu.guest_agent.0
echo o >/proc/sysrq-trigger
