// SPDX-License-Identifier: MIT
#pragma once

#include "HoldAtLastClose.h"
#include "terminal/PseudoTerminal.h"

#include <QString>

// The unit's end of the serial line: a new pseudo-terminal whose other side the panel opens, or
// a real serial device set to 19200 baud, 8N1, raw. The descriptor reads without blocking. The
// pseudo-terminal's exclusive hold ends at its other openers' last close, as a device's does.
class LineEnd {
public:
    ~LineEnd();

    // Empty on success, else why it failed.
    QString openPseudoTerminal();
    QString openDevice(const QString& path);

    int descriptor() const { return m_device >= 0 ? m_device : m_terminal.master(); }
    // The path the panel's "ComN:" must point at.
    QString panelPath() const { return m_panelPath; }

private:
    PseudoTerminal m_terminal;
    HoldAtLastClose m_hold;
    int m_device = -1;
    QString m_panelPath;
};
