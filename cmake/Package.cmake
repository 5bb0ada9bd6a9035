# SPDX-License-Identifier: MIT
# scripts/package: a Debian package of what cmake/Install.cmake installs, named
# vx731k-panel_<version>_<arch>.deb, with its dependencies computed from the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vx731k-panel)
# The package depends on this system's Qt packages, whose names differ between releases (Debian
# 13's carry t64), so its version names the Debian release it was built on: 1.1.0+deb12 installs
# on Debian 12 and 13, 1.1.0+deb13 on Debian 13 only, and replaces the first on an upgrade.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release os_id REGEX "^ID=")
    file(STRINGS /etc/os-release os_version REGEX "^VERSION_ID=")
    if(os_id STREQUAL "ID=debian" AND os_version MATCHES "^VERSION_ID=\"?([0-9]+)\"?$")
        set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}+deb${CMAKE_MATCH_1})
    endif()
endif()
set(CPACK_PACKAGE_CONTACT "VX-731K control panel developers <developers@vx731k-panel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel for the VX-731K time code unit")
# CPack puts the summary first and indents every line of this by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "One window whose controls run and hold the VX-731K's time code generator,
switch it between generator and reader, turn regenerate mode on and off,
set its frame rate, preset, clear or jam time and user bits, and place,
size, blank and reset its on-screen display. Every command leaves as one
binary frame on an RS-232 port at 19200 baud, 8N1, or through a serial
device server such as ser2net (raw TCP, or Telnet with RFC 2217). The panel
only transmits.
.
Also included: vx731k-send, which sends the same commands from scripts and
cron, and vx731k-sim, a simulated unit on a pseudo-terminal, a serial port
or a TCP port.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's font, metric-compatible with the one its layout was drawn for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
