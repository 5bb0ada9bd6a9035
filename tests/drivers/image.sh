#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the guest image of the drivers phase once per machine and prints its path: a minimal
# Debian 12 from the archive this machine's apt uses, with the runtime libraries of the programs,
# udev, the guest agent, and two operators in dialout. The recipe's hash (this file and the init)
# is in the image's name, so a changed recipe makes a new one. Needs root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/debian13.sh"
cache=${VX731K_GUEST_CACHE:-/var/cache/vx731k-panel/guest}
recipe=$(cat "$here/image.sh" "$here/init.sh" | sha256sum | cut -c1-16)
image=$cache/bookworm-$recipe.img
[ -s "$image" ] && [ -d "$cache/bookworm-$recipe.boot" ] && { echo "$image"; exit 0; }

# The guest's packages: what the programs load (the offscreen platform comes with libqt6gui6),
# the kernel and its modules, udev, and the host's way in.
packages=(libqt6serialport6 libqt6widgets6 libqt6network6 libqt6gui6 fontconfig fonts-dejavu-core
    linux-image-amd64 udev kmod qemu-guest-agent util-linux procps)

mkdir -p "$cache"
exec {lock}>"$cache/lock"
flock "$lock"
[ -s "$image" ] && { echo "$image"; exit 0; }
started=$SECONDS
tree=$cache/tree.$$
trap 'unmount_system; rm -rf --one-file-system "$tree" "$image.new"' EXIT
mirror=$(debian_mirror)
echo "Making the drivers guest from $mirror" >&2
debootstrap --variant=minbase bookworm "$tree" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
chmod 755 "$tree/usr/sbin/policy-rc.d"
# dpkg's fsyncs and a full initramfs are most of the time; this guest boots from virtio only.
echo force-unsafe-io >"$tree/etc/dpkg/dpkg.cfg.d/unsafe-io"
mkdir -p "$tree/etc/initramfs-tools/conf.d"
echo MODULES=list >"$tree/etc/initramfs-tools/conf.d/modules-list"
printf 'virtio_pci\nvirtio_blk\next4\n' >>"$tree/etc/initramfs-tools/modules"
# The host's archive may be a dated snapshot, as the host's apt knows.
printf 'Acquire::Check-Valid-Until "false";\nAcquire::Check-Date "false";\n' \
    >"$tree/etc/apt/apt.conf.d/99vx731k-snapshot"
mount_system "$tree"
in_chroot "$tree" bash -c 'set -e
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
    apt-get clean
    useradd -m -G dialout vxoperator
    useradd -m -G dialout vxoperator2' - "${packages[@]}" >"$cache/install.log" 2>&1 ||
    { tail -n 20 "$cache/install.log" >&2; exit 1; }
unmount_system
install -m 755 "$here/init.sh" "$tree/sbin/vx731k-init"
rm -rf "$cache/bookworm-$recipe.boot"
mkdir "$cache/bookworm-$recipe.boot.new"
cp -L "$tree"/boot/vmlinuz-* "$cache/bookworm-$recipe.boot.new/vmlinuz"
cp -L "$tree"/boot/initrd.img-* "$cache/bookworm-$recipe.boot.new/initrd.img"
mke2fs -q -t ext4 -d "$tree" "$image.new" 2G >&2
mv "$cache/bookworm-$recipe.boot.new" "$cache/bookworm-$recipe.boot"
mv "$image.new" "$image"
# Older recipes' images are of no more use.
find "$cache" -maxdepth 1 -name 'bookworm-*' ! -name "bookworm-$recipe*" -exec rm -rf {} +
echo "Drivers guest made in $((SECONDS - started)) s" >&2
echo "$image"
