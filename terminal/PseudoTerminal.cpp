// SPDX-License-Identifier: MIT
#include "PseudoTerminal.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::~PseudoTerminal() {
    hangUp();
}

const char* PseudoTerminal::open() {
    // Close on exec: a program started meanwhile holding the ends open would keep the line from
    // hanging up.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return "posix_openpt";
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return "grantpt";
    const char* name = ptsname(m_master);
    if (!name)
        return "ptsname";
    m_devicePath = name;
    m_device = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_device < 0)
        return "open the terminal's other side";
    // Bytes pass as they are, in both directions.
    termios raw{};
    tcgetattr(m_device, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_device, TCSANOW, &raw);
    return nullptr;
}

void PseudoTerminal::hangUp() {
    if (m_device >= 0)
        ::close(m_device);
    m_device = -1;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}
