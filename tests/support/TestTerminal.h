// SPDX-License-Identifier: MIT
#pragma once

#include "terminal/PseudoTerminal.h"

#include <QString>
#include <QtGlobal>
#include <sys/stat.h>

// A pseudo-terminal for a test that needs only its device, open as long as the test keeps it; a
// test that cannot have one ends there.
class TestTerminal {
public:
    enum class Access {
        Owner,
        // Every user may open the device, as a dialout device is for its group.
        Everyone,
    };

    explicit TestTerminal(Access access = Access::Owner) {
        if (const char* failed = m_terminal.open())
            qFatal("%s failed", failed);
        if (access == Access::Everyone)
            ::chmod(m_terminal.devicePath().c_str(), 0666);
    }

    QString path() const { return QString::fromStdString(m_terminal.devicePath()); }

private:
    PseudoTerminal m_terminal;
};
