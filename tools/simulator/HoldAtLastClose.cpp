// SPDX-License-Identifier: MIT
#include "HoldAtLastClose.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

HoldAtLastClose::~HoldAtLastClose() {
    m_notifier.reset();
    if (m_events >= 0)
        ::close(m_events);
}

QString HoldAtLastClose::watch(const QString& path, int own) {
    m_own = own;
    m_events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_events < 0 || inotify_add_watch(m_events, QFile::encodeName(path).constData(),
                                          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
        return QStringLiteral("watch the opens of %1: %2")
            .arg(path, QString::fromLocal8Bit(strerror(errno)));
    m_notifier.emplace(m_events, QSocketNotifier::Read);
    QObject::connect(&*m_notifier, &QSocketNotifier::activated, [this] { takeEvents(); });
    return {};
}

void HoldAtLastClose::takeEvents() {
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    while ((length = ::read(m_events, buffer, sizeof buffer)) > 0) {
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->mask & IN_OPEN)
                ++m_openers;
            if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE))
                --m_openers;
            // A full queue (16384 unread events) loses some: counting starts again from none,
            // so that a hold is never kept for an opener long gone.
            if (event->mask & IN_Q_OVERFLOW)
                m_openers = 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    if (m_openers <= 0) {
        m_openers = 0;
        int held = 0;
        if (::ioctl(m_own, TIOCGEXCL, &held) == 0 && held)
            ::ioctl(m_own, TIOCNXCL);
    }
}
