# SPDX-License-Identifier: MIT
# Installs the Debian packages given that are not installed yet; nothing when all are there.
install_missing_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the panel and its tools needs.
build_packages=(g++ make cmake qt6-base-dev qt6-serialport-dev libgl-dev fonts-liberation fonts-dejavu-core)
# What checks the C++ files' format against .clang-format.
format_packages=(clang-format)
# libFuzzer and its sanitizer runtimes come with the runtimes of Debian's default clang.
fuzz_packages=(clang libclang-rt-dev)
# What the tests in a real window need besides.
window_test_packages=(xvfb xauth xdotool x11-utils openbox imagemagick)
# The screen-reader test: an accessibility bus and registry in a D-Bus session of its own, and the
# system Python's AT-SPI client.
accessibility_test_packages=(at-spi2-core dbus dbus-x11 python3-pyatspi)
# What building and checking the Debian package needs.
package_packages=(dpkg-dev file lintian)
# The real device server the network-port tests talk to.
network_test_packages=(ser2net)
# What the drivers phase needs: QEMU, debootstrap and mke2fs for its guest, the system's Python
# for the guest agent's and QMP's JSON.
drivers_packages=(qemu-system-x86 qemu-utils debootstrap e2fsprogs python3)
# What the debian13 phase needs on this machine to make its Debian 13 tree.
debian13_packages=(debootstrap)
