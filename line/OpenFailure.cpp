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

namespace {

// Qt's phrase for a lock file it could not take says no more than "in use".
bool lockRefused(const QString& qtReason) {
    return qtReason.contains(QLatin1String("locking"));
}

} // namespace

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

OpenFailure classifyOpenFailure(Outcome::Kind kind, const QString& qtReason, const QString& device,
                                const QString& settingsFile) {
    using Kind = Outcome::Kind;
    const QString ports = settingsFile.isEmpty() ? QString()
                                                 : QStringLiteral(" under [Ports] in ") +
                                                       QDir::toNativeSeparators(settingsFile);
    switch (kind) {
    case Kind::NoSuchDevice:
        return {QStringLiteral("there is no such device"),
                QStringLiteral("Check that the unit's serial adapter is plugged in, or name the "
                               "right device") +
                    ports + u'.',
                QStringLiteral("Once its device is there,"), qtReason};
    case Kind::Busy: {
        const QString holder = lockHolder(device);
        return {QStringLiteral("it is in use by another program") +
                    (holder.isEmpty() ? QString() : QStringLiteral(" (") + holder + u')'),
                QStringLiteral("Close that program, or choose another port."),
                QStringLiteral("Close that program, then"),
                lockRefused(qtReason) ? QString() : qtReason};
    }
    case Kind::PermissionDenied:
        return {QStringLiteral("your user may not open it"),
                QStringLiteral("Add your user to the dialout group (sudo adduser $USER dialout), "
                               "then log out and in again."),
                QStringLiteral("Once your user may open it,"), qtReason};
    case Kind::NotSerial:
        return {QStringLiteral("it is not a serial port"),
                QStringLiteral("Name the unit's serial device") + ports + u'.',
                QStringLiteral("Once its serial device is named,"), qtReason};
    default:
        return {qtReason, {}, QStringLiteral("Once that is put right,"), {}};
    }
}

QString explainOpenFailure(Outcome::Kind kind, const QString& qtReason, const QString& device,
                           const QString& settingsFile) {
    const OpenFailure failure = classifyOpenFailure(kind, qtReason, device, settingsFile);
    QString text = failure.cause + u'.';
    if (!failure.remedy.isEmpty())
        text += u' ' + failure.remedy;
    if (!failure.technical.isEmpty())
        text += QStringLiteral("\n(") + failure.technical + u')';
    return text;
}

QString explainOpenFailure(QSerialPort::SerialPortError error, const QString& qtReason,
                           const QString& device, const QString& settingsFile) {
    return explainOpenFailure(openFailureKind(error, qtReason, device), qtReason, device,
                              settingsFile);
}

bool onlyFull(const QString& qtReason) {
    return qtReason == qt_error_string(EAGAIN);
}
