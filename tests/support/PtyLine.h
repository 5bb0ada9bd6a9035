// SPDX-License-Identifier: MIT
#pragma once

#include "terminal/PseudoTerminal.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// The far end of a serial line: the master side of a pseudo-terminal whose device path the panel
// opens as its port.
class PtyLine {
public:
    PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    QString devicePath() const { return QString::fromStdString(m_terminal.devicePath()); }

    // Everything that arrives within the time, reading until the line stays quiet for quietMs.
    QByteArray readFor(int quietMs = 150);
    // Reads until count bytes arrived or the time is up.
    QByteArray readExactly(qsizetype count, int timeoutMs = 3000);
    void write(const QByteArray& bytes);
    // The device goes away, as when a unit is unplugged.
    void hangUp() { m_terminal.hangUp(); }

private:
    PseudoTerminal m_terminal;
};
