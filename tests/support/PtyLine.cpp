// SPDX-License-Identifier: MIT
#include "PtyLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

PtyLine::PtyLine() {
    if (const char* failed = m_terminal.open())
        qFatal("%s failed", failed);
    fcntl(m_terminal.master(), F_SETFL, fcntl(m_terminal.master(), F_GETFL) | O_NONBLOCK);
}

QByteArray PtyLine::readFor(int quietMs) {
    QByteArray received;
    QDeadlineTimer quiet(quietMs);
    while (!quiet.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd fd{m_terminal.master(), POLLIN, 0};
        if (poll(&fd, 1, 5) > 0 && (fd.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(m_terminal.master(), buffer, sizeof buffer);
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
        pollfd fd{m_terminal.master(), POLLIN, 0};
        if (poll(&fd, 1, 5) > 0 && (fd.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(m_terminal.master(), buffer,
                                     std::min<size_t>(sizeof buffer, count - received.size()));
            if (n > 0)
                received.append(buffer, n);
        }
    }
    return received;
}

void PtyLine::write(const QByteArray& bytes) {
    const ssize_t n = ::write(m_terminal.master(), bytes.constData(), bytes.size());
    QCOMPARE_EQ(n, bytes.size());
}
