// SPDX-License-Identifier: MIT
#include "FileEvents.h"

#include <QFileInfo>
#include <QTest>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

FileEvents::FileEvents(const QString& path) : m_name(QFileInfo(path).fileName().toLocal8Bit()) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The closes are watched too: the kernel folds an event into the one before it when the two
    // are alike and unread (inotify(7)), so two opens with no close between would count once.
    if (m_fd < 0 ||
        inotify_add_watch(m_fd, QFileInfo(path).absolutePath().toLocal8Bit().constData(),
                          IN_OPEN | IN_CLOSE | IN_MOVED_TO) < 0)
        qFatal("inotify: %s", std::strerror(errno));
}

FileEvents::~FileEvents() {
    ::close(m_fd);
}

FileEvents::Counts FileEvents::take() {
    Counts counts;
    // The kernel queues an event as the call that causes it happens, so all of them are there.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && m_name == event->name) {
                if (event->mask & IN_OPEN)
                    ++counts.opens;
                if (event->mask & IN_MOVED_TO)
                    ++counts.replacements;
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
    return counts;
}
