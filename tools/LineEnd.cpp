// SPDX-License-Identifier: MIT
#include "LineEnd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}
} // namespace

LineEnd::~LineEnd() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_keeper >= 0)
        ::close(m_keeper);
}

QString LineEnd::openPseudoTerminal() {
    m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return systemError("posix_openpt");
    if (grantpt(m_fd) != 0 || unlockpt(m_fd) != 0)
        return systemError("grantpt");
    const char* name = ptsname(m_fd);
    if (!name)
        return systemError("ptsname");
    m_panelPath = QString::fromLocal8Bit(name);
    m_keeper = ::open(name, O_RDWR | O_NOCTTY);
    if (m_keeper < 0)
        return systemError("open the terminal's other side");
    termios raw{};
    tcgetattr(m_keeper, &raw);
    cfmakeraw(&raw);
    tcsetattr(m_keeper, TCSANOW, &raw);
    return {};
}

QString LineEnd::openDevice(const QString& path) {
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return systemError(path.toLocal8Bit().constData());
    termios settings{};
    if (tcgetattr(m_fd, &settings) != 0)
        return systemError("tcgetattr");
    cfmakeraw(&settings);
    cfsetispeed(&settings, B19200);
    cfsetospeed(&settings, B19200);
    settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    if (tcsetattr(m_fd, TCSANOW, &settings) != 0)
        return systemError("tcsetattr");
    m_panelPath = path;
    return {};
}
