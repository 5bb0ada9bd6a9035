// SPDX-License-Identifier: MIT
#include "DeviceLock.h"

#include "NetworkAddress.h"
#include "base/PrivateFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Enough for a process ID and a program's name; a longer text is no holder's.
constexpr qsizetype longestHolderText = 128;
constexpr qsizetype longestProgram = 64;
// A file that its last holder removed between this open and this lock is opened again.
constexpr int attempts = 3;
// A locked file is looked at again this often while it names nobody: its holder writes its name
// right after it locks, or removes the file right before it lets go.
constexpr int namelessLooks = 100;

#ifdef Q_OS_UNIX
QByteArray readHolderText(int handle) {
    QByteArray text(longestHolderText + 1, '\0');
    const ssize_t got = ::pread(handle, text.data(), text.size(), 0);
    text.resize(got > 0 ? got : 0);
    return text;
}

// Something else under the lock's name, a file of another user's or one with another name as
// well (a hard link, whose other name a write would reach) is not the lock.
int lockFileOnly(int handle) {
    struct stat info {};
    if (handle >= 0 && (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) ||
                        info.st_uid != ::geteuid() || info.st_nlink != 1)) {
        ::close(handle);
        errno = EINVAL;
        return -1;
    }
    return handle;
}

#ifdef O_TMPFILE
// A new lock file is made without a name, naming its holder and locked, and only then linked
// under its name, so that nobody finds it naming nobody. -1 with EEXIST where another made it
// first.
int madeTaken(const QByteArray& folder, const QByteArray& path, const QByteArray& text) {
    const int made = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (made < 0)
        return -1;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(made);
    if (::pwrite(made, text.constData(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        ::flock(made, LOCK_EX | LOCK_NB) != 0 ||
        ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        ::close(made);
        errno = error;
        return -1;
    }
    return made;
}
#endif

struct Opened {
    int handle = -1;
    bool taken = false; // made, locked and naming its holder already
};

// The lock file, this user's alone. An existing file is opened without O_CREAT and without
// following a link.
Opened openLockFile(const QByteArray& folder, const QByteArray& path, const QByteArray& text) {
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int existing = ::open(path.constData(), flags);
        if (existing >= 0 || errno != ENOENT)
            return {lockFileOnly(existing), false};
#ifdef O_TMPFILE
        const int taken = madeTaken(folder, path, text);
        if (taken >= 0)
            return {taken, true};
        if (errno == EEXIST)
            continue;
            // A file system without files made unnamed, or no /proc: made under its name.
#else
        Q_UNUSED(folder);
        Q_UNUSED(text);
#endif
        const int made = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
        if (made >= 0)
            return {made, false};
        if (errno != EEXIST)
            return {};
    }
    errno = EAGAIN;
    return {};
}

bool stillNamedBy(int handle, const QByteArray& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(handle, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
#endif

} // namespace

DeviceLock::DeviceLock(QString folder) : m_folder(std::move(folder)) {}

DeviceLock::~DeviceLock() {
    release();
}

QString DeviceLock::defaultFolder() {
    return userPrivateFolder().value_or(QString());
}

QString DeviceLock::fileName(const QHostAddress& address, quint16 port) {
    if (NetworkAddress::isThisMachine(address))
        return QStringLiteral("vx731k-tcp-this-machine-%1.lock").arg(port);
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    const QString host = mapped ? QHostAddress(ipv4).toString() : address.toString();
    return QStringLiteral("vx731k-tcp-%1-%2.lock").arg(host, QString::number(port));
}

std::optional<DeviceLock::Holder> DeviceLock::parseHolder(const QByteArray& text) {
    static const QRegularExpression form(
        QStringLiteral("^([1-9][0-9]{0,9})\n([A-Za-z0-9._+-]{1,%1})\n\\z").arg(longestProgram));
    if (text.size() > longestHolderText)
        return std::nullopt;
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    return Holder{match.captured(2), match.captured(1).toLongLong(), {}, {}};
}

QByteArray DeviceLock::holderText(const Holder& holder) {
    return QByteArray::number(holder.pid) + '\n' + holder.program.toUtf8() + '\n';
}

DeviceLock::Taking DeviceLock::take(const QHostAddress& address, quint16 port,
                                    const QString& program) {
    return takeFile(fileName(address, port), program);
}

DeviceLock::Taking DeviceLock::takeFile(const QString& name, const QString& program) {
    release();
#ifdef Q_OS_UNIX
    if (m_folder.isEmpty())
        return {Result::Unavailable, std::nullopt, ENOENT};
    const QByteArray path = QFile::encodeName(m_folder + u'/' + name);
    const QByteArray text = holderText({program, QCoreApplication::applicationPid(), {}, {}});
    int nameless = 0;
    int attempt = 0;
    while (attempt < attempts) {
        const Opened opened = openLockFile(QFile::encodeName(m_folder), path, text);
        const int handle = opened.handle;
        if (handle < 0)
            return {Result::Unavailable, std::nullopt, errno};
        if (opened.taken) {
            m_path = path;
            m_handle = handle;
            return {Result::Taken, std::nullopt, 0};
        }
        if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const std::optional<Holder> holder = parseHolder(readHolderText(handle));
            // A file without its holder's name was taken a moment ago and is being written (one
            // that was made under its name, or left emptied by a holder that could not remove it):
            // its next look names who holds it.
            const bool again = error == EWOULDBLOCK && !holder && ++nameless < namelessLooks;
            ::close(handle);
            if (again)
                continue;
            if (error == EWOULDBLOCK)
                return {Result::Held, holder, 0};
            return {Result::Unavailable, std::nullopt, error};
        }
        // Named at once, before the look at the name, so that the file lies nameless briefly.
        if (::pwrite(handle, text.constData(), text.size(), 0) !=
                static_cast<ssize_t>(text.size()) ||
            ::ftruncate(handle, text.size()) != 0) {
            const int error = errno;
            ::close(handle);
            return {Result::Unavailable, std::nullopt, error};
        }
        if (!stillNamedBy(handle, path)) {
            ::close(handle);
            ++attempt;
            continue;
        }
        m_path = path;
        m_handle = handle;
        return {Result::Taken, std::nullopt, 0};
    }
    return {Result::Unavailable, std::nullopt, EAGAIN};
#else
    Q_UNUSED(name);
    Q_UNUSED(program);
    // Windows opens a COM port for one handle only.
    return {Result::Taken, std::nullopt, 0};
#endif
}

void DeviceLock::release() {
#ifdef Q_OS_UNIX
    if (m_handle < 0)
        return;
    // Removed while still locked, so a waiting opener finds the name gone and opens it anew;
    // emptied where it cannot be removed. Removed before it is emptied: a file under the name
    // and locked names its holder.
    if (::unlink(m_path.constData()) != 0)
        ::ftruncate(m_handle, 0);
    ::close(m_handle);
    m_handle = -1;
    m_path.clear();
#endif
}
