# SPDX-License-Identifier: MIT
# A minimal Debian 13 (trixie) to build and test in: made once per machine with debootstrap from
# the Debian archive this machine's apt uses, and kept outside the checkout, since CI works in a
# fresh clone each time. Each run works on a layer over the kept tree and throws the layer away,
# so every run starts from the same tree. Needs root.
debian13_cache=${VX731K_DEBIAN13_CACHE:-/var/cache/vx731k-panel/debian13}

# The archive this machine's own release comes from (deb822 sources first, then one-line ones);
# deb.debian.org where none is named.
debian_mirror() {
    local codename uri
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    uri=$(awk -v suite="$codename" '
        function take() { if (deb && suites[suite] && uris != "") { print uris; exit } }
        /^[Tt]ypes:/ { deb = ($0 ~ /[[:space:]]deb([[:space:]]|$)/) }
        /^URIs:/ { uris = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) suites[$i] = 1 }
        /^[[:space:]]*$/ { take(); deb = 0; uris = ""; split("", suites) }
        END { take() }' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
    if [ -z "$uri" ]; then
        uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed -E 's/\[[^]]*\]//' |
            awk -v suite="$codename" '$1 == "deb" && $3 == suite { print $2; exit }')
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}

# What a running system gives its programs, mounted into the tree ROOT. Every mount is recorded
# in chroot_mounts, and every tree in chroot_trees, so that unmount_system takes them away again.
chroot_mounts=()
chroot_trees=()
mount_system() {
    local root=$1
    chroot_trees+=("$root")
    mount -t proc proc "$root/proc" && chroot_mounts+=("$root/proc")
    mount --bind /sys "$root/sys" && chroot_mounts+=("$root/sys")
    mount --bind /dev "$root/dev" && chroot_mounts+=("$root/dev")
    mount --bind /dev/pts "$root/dev/pts" && chroot_mounts+=("$root/dev/pts")
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm" && chroot_mounts+=("$root/dev/shm")
}

# Ends what still runs inside a tree (a daemon a test left), then unmounts what was recorded,
# last first. Safe to call again, and from a trap.
unmount_system() {
    local root link pid i
    for root in "${chroot_trees[@]}"; do
        for link in /proc/[0-9]*/root; do
            [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
            pid=${link#/proc/}
            kill -KILL "${pid%/root}" 2>/dev/null || true
        done
    done
    sleep 0.2
    for ((i = ${#chroot_mounts[@]} - 1; i >= 0; i--)); do
        umount "${chroot_mounts[i]}" 2>/dev/null || umount -l "${chroot_mounts[i]}"
    done
    chroot_mounts=()
    chroot_trees=()
}

# Runs a command inside ROOT as root, in an environment of its own (LANG unset, as under cron).
in_chroot() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM=dumb CI="${CI:-}" "$@"
}

# Makes the kept tree once: debootstrap into a folder beside it, which takes its place only when
# complete, so an interrupted run leaves no half tree behind.
make_debian13_tree() {
    local tree=$debian13_cache/root
    [ -x "$tree/usr/bin/apt-get" ] && return 0
    local fresh=$debian13_cache/root.new mirror started=$SECONDS
    mirror=$(debian_mirror)
    rm -rf "$fresh"
    echo "Making a Debian 13 tree from $mirror in $tree"
    debootstrap --variant=minbase trixie "$fresh" "$mirror" >"$debian13_cache/debootstrap.log" 2>&1 ||
        { tail -n 20 "$debian13_cache/debootstrap.log" >&2; return 1; }
    # No package's installation starts a service in the tree.
    printf '#!/bin/sh\nexit 101\n' >"$fresh/usr/sbin/policy-rc.d"
    chmod 755 "$fresh/usr/sbin/policy-rc.d"
    mv "$fresh" "$tree"
    echo "Debian 13 tree made in $((SECONDS - started)) s"
}

# Brings the kept tree the packages PACKAGE... (install_missing_packages, run inside it), so a
# run over it downloads nothing.
provide_debian13_packages() {
    local tree=$debian13_cache/root started=$SECONDS
    mount_system "$tree"
    in_chroot "$tree" bash -c "$(declare -f install_missing_packages)
        set -e; install_missing_packages $*; apt-get clean"
    unmount_system
    echo "Debian 13 tree's packages ready in $((SECONDS - started)) s"
}
