// SPDX-License-Identifier: MIT
#include "OpenFailure.h"

#include "DeviceIdentity.h"

#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>

namespace {

// Where QSerialPort keeps its lock files, in the order it tries them.
QStringList lockFolders() {
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

} // namespace

std::optional<LockFile> lockFileOf(const QString& device) {
    // The line opens a device by the path its name resolves to, and QSerialPort names its lock
    // file after that.
    QString name = resolvedDevicePath(device);
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(u'/', u'_');
    for (const QString& folder : lockFolders()) {
        const QString path = folder + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(path))
            continue;
        // /var/lock is a link to /run/lock on Debian: the file is told where it is.
        LockFile found{QFileInfo(path).canonicalFilePath(), {}, 0, false};
        QString host;
        if (!QLockFile(path).getLockInfo(&found.pid, &host, &found.program))
            continue;
        // kill(2) with signal 0 only asks: ESRCH means no such process; EPERM, one of another
        // user's.
        found.holderRuns =
            found.pid > 0 && (::kill(static_cast<pid_t>(found.pid), 0) == 0 || errno == EPERM);
        return found;
    }
    return std::nullopt;
}

bool lockRefused(const QString& qtReason) {
    return qtReason.contains(QLatin1String("locking"));
}

Outcome::Kind openFailureKind(QSerialPort::SerialPortError error, const QString& qtReason,
                              const QString& device) {
    using Kind = Outcome::Kind;
    if (error == QSerialPort::DeviceNotFoundError)
        return Kind::NoSuchDevice;
    const bool denied = error == QSerialPort::PermissionError;
    // A terminal held with TIOCEXCL refuses further opens with EBUSY.
    if ((denied && lockFileOf(device)) || lockRefused(qtReason) ||
        (denied && qtReason == qt_error_string(EBUSY)))
        return Kind::Busy;
    if (denied)
        return Kind::PermissionDenied;
    if (qtReason == qt_error_string(ENOTTY) || error == QSerialPort::UnsupportedOperationError)
        return Kind::NotSerial;
    return Kind::CannotOpen;
}

bool onlyFull(const QString& qtReason) {
    return qtReason == qt_error_string(EAGAIN);
}
