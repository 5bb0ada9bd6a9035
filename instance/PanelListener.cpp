// SPDX-License-Identifier: MIT
#include "PanelListener.h"

#include "PanelSocket.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// How long accepting rests after the system ran out of files or memory.
constexpr int pauseMs = 100;
} // namespace

PanelListener::PanelListener(QObject* parent) : QObject(parent) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
        acceptAll();
    });
}

PanelListener::~PanelListener() {
    close();
    if (m_reserve >= 0)
        ::close(m_reserve);
}

int PanelListener::listen(const QString& path) {
    close();
    m_path = path;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(native.size()) >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, native.constData(), native.size());
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0)
        return errno;
    // A socket left by a panel that ended; one that answers was ruled out by the caller.
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(native.constData());
    // The folder is this user's alone; the socket's own mode keeps others out besides.
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::listen(listening, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(listening);
        return error;
    }
    m_listening = listening;
    keepReserve();
    m_notifier = std::make_unique<QSocketNotifier>(listening, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PanelListener::acceptAll);
    return 0;
}

void PanelListener::close() {
    if (m_listening < 0)
        return;
    m_notifier.reset();
    m_pause.stop();
    ::close(m_listening);
    m_listening = -1;
    // Only the socket this listener made goes.
    struct stat info {};
    const QByteArray native = QFile::encodeName(m_path);
    if (::lstat(native.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
        info.st_uid == ::geteuid())
        ::unlink(native.constData());
}

void PanelListener::keepReserve() {
    if (m_reserve < 0)
        m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void PanelListener::acceptAll() {
    keepReserve();
    while (m_listening >= 0) {
        const int descriptor =
            ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            take(descriptor);
            continue;
        }
        const int error = errno;
        switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return;
        // accept(2): the connection went before it was taken; the next may be taken.
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EMFILE:
        case ENFILE:
            if (m_reserve >= 0) {
                ::close(m_reserve);
                m_reserve = -1;
                continue;
            }
            [[fallthrough]];
        case ENOBUFS:
        case ENOMEM:
            // The connections wait in the socket's queue until there is room.
            m_notifier->setEnabled(false);
            m_pause.start();
            return;
        default: {
            const QString path = m_path;
            if (const int again = listen(path); again != 0) {
                close();
                emit stopped(again);
            }
            return;
        }
        }
    }
}

void PanelListener::take(int descriptor) {
    if (!PanelSocket::ownUser(PanelSocket::peerUser(descriptor))) {
        ::close(descriptor);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    emit accepted(socket);
}
