// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A new pseudo-terminal in raw mode: the unit's end (the master) and the terminal's device, which
// the panel opens as its port. The device is held open here as well, so that the panel closing it
// never hangs up the line.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Null on success, else the step that failed ("posix_openpt", "grantpt", "ptsname", "open the
    // terminal's other side"), with errno telling why.
    const char* open();

    int master() const { return m_master; }
    int device() const { return m_device; }
    const std::string& devicePath() const { return m_devicePath; }

    // The device goes away, as when a unit is unplugged: both ends close.
    void hangUp();

private:
    int m_master = -1;
    int m_device = -1;
    std::string m_devicePath;
};
