// SPDX-License-Identifier: MIT
#include "LineEnd.h"

#include "terminal/UnitLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}
} // namespace

LineEnd::~LineEnd() {
    if (m_device >= 0)
        ::close(m_device);
}

QString LineEnd::openPseudoTerminal() {
    if (const char* failed = m_terminal.open())
        return systemError(failed);
    fcntl(m_terminal.master(), F_SETFL, fcntl(m_terminal.master(), F_GETFL) | O_NONBLOCK);
    m_panelPath = QString::fromLocal8Bit(m_terminal.devicePath().c_str());
    return m_hold.watch(m_panelPath, m_terminal.device());
}

QString LineEnd::openDevice(const QString& path) {
    m_device = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_device < 0)
        return systemError(path.toLocal8Bit().constData());
    if (const char* failed = setUnitLine(m_device))
        return systemError(failed);
    m_panelPath = path;
    return {};
}
