// SPDX-License-Identifier: MIT
#include "OpenFailure.h"

#include <QDir>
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
    QString name = device;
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

QString explainOpenFailure(QSerialPort::SerialPortError error, const QString& qtReason,
                           const QString& device, const QString& settingsFile) {
    const QString file = QDir::toNativeSeparators(settingsFile);
    QString plain;
    const QString holder = error == QSerialPort::PermissionError ? lockHolder(device) : QString();
    if (error == QSerialPort::DeviceNotFoundError) {
        plain = QStringLiteral("there is no such device. Check that the unit's serial adapter is "
                               "plugged in, or name the right device under [Ports] in %1.")
                    .arg(file);
    } else if (!holder.isEmpty() || qtReason.contains(QLatin1String("locking"))) {
        plain = QStringLiteral("it is in use by another program%1. Close that program, or "
                               "choose another port.")
                    .arg(holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(holder));
    } else if (error == QSerialPort::PermissionError) {
        plain = QStringLiteral("your user may not open it. Add your user to the dialout group "
                               "(sudo adduser $USER dialout), then log out and in again.");
    } else if (qtReason == qt_error_string(ENOTTY) ||
               error == QSerialPort::UnsupportedOperationError) {
        plain = QStringLiteral("it is not a serial port. Name the unit's serial device under "
                               "[Ports] in %1.")
                    .arg(file);
    } else {
        return qtReason + u'.';
    }
    return plain + QStringLiteral("\n(%1)").arg(qtReason);
}
