// SPDX-License-Identifier: MIT
#include "PtyLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyLine::PtyLine() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slaveKeeper, name, &raw, nullptr) != 0)
        qFatal("openpty failed");
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLocal8Bit(name);
}

PtyLine::~PtyLine() {
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveKeeper >= 0)
        ::close(m_slaveKeeper);
}

QByteArray PtyLine::readFor(int quietMs) {
    QByteArray received;
    QDeadlineTimer quiet(quietMs);
    while (!quiet.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd fd{m_master, POLLIN, 0};
        if (poll(&fd, 1, 5) > 0 && (fd.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                received.append(buffer, n);
                quiet.setRemainingTime(quietMs);
            }
        }
    }
    return received;
}

QByteArray PtyLine::readExactly(qsizetype count, int timeoutMs) {
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    while (received.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd fd{m_master, POLLIN, 0};
        if (poll(&fd, 1, 5) > 0 && (fd.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n =
                ::read(m_master, buffer, std::min<size_t>(sizeof buffer, count - received.size()));
            if (n > 0)
                received.append(buffer, n);
        }
    }
    return received;
}

void PtyLine::write(const QByteArray& bytes) {
    const ssize_t n = ::write(m_master, bytes.constData(), bytes.size());
    QCOMPARE_EQ(n, bytes.size());
}

void PtyLine::hangUp() {
    ::close(m_slaveKeeper);
    m_slaveKeeper = -1;
    ::close(m_master);
    m_master = -1;
}
