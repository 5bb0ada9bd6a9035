// SPDX-License-Identifier: MIT
#include "OpenFailure.h"

#include "DeviceIdentity.h"

#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>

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

QString lockHolder(const QString& device) {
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
        QLockFile lock(path);
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock.getLockInfo(&pid, &host, &application))
            return application.isEmpty()
                       ? QStringLiteral("PID %1").arg(pid)
                       : QStringLiteral("%1, PID %2").arg(application, QString::number(pid));
    }
    return {};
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
    if ((denied && !lockHolder(device).isEmpty()) || lockRefused(qtReason) ||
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
