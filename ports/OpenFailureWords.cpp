// SPDX-License-Identifier: MIT
#include "OpenFailureWords.h"

#include "DeviceWords.h"
#include "line/OpenFailure.h"
#include "line/SerialDevices.h"

#include <QDir>

namespace {

// "vx731k-panel, PID 4711", or "PID 4711" where the file does not name its program.
QString named(const LockFile& lockFile) {
    const QString pid = QStringLiteral("PID ") + QString::number(lockFile.pid);
    return lockFile.program.isEmpty() ? pid : lockFile.program + QStringLiteral(", ") + pid;
}

QString leftBehind(const LockFile& lockFile) {
    return QStringLiteral("it is locked by %1, a lock file that %2 left: that process has ended")
        .arg(lockFile.path, lockFile.program.isEmpty()
                                ? QStringLiteral("process %1").arg(lockFile.pid)
                                : QStringLiteral("%1 (PID %2)")
                                      .arg(lockFile.program, QString::number(lockFile.pid)));
}

} // namespace

OpenFailure classifyOpenFailure(Outcome::Kind kind, const QString& qtReason, const QString& device,
                                const QString& settingsFile,
                                const std::optional<DeviceLock::Holder>& holder) {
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
        const QString remedy = QStringLiteral("Close that program, or choose another port.");
        const QString beforeRetry = QStringLiteral("Close that program, then");
        if (holder)
            return {QStringLiteral("it is ") + DeviceWords::inUse(holder), remedy, beforeRetry, {}};
        // Another program's lock file may say whose it is, if that program still runs.
        const std::optional<LockFile> lockFile = lockFileOf(device);
        const QString technical = lockRefused(qtReason) ? QString() : qtReason;
        if (lockFile && !lockFile->holderRuns)
            return {leftBehind(*lockFile),
                    QStringLiteral("Remove the file as root (sudo rm %1), or choose another port.")
                        .arg(lockFile->path),
                    QStringLiteral("Remove that file, then"), technical};
        return {QStringLiteral("it is ") + DeviceWords::inUse(std::nullopt) +
                    (lockFile ? QStringLiteral(" (") + named(*lockFile) + u')' : QString()),
                remedy, beforeRetry, technical};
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
                           const QString& settingsFile,
                           const std::optional<DeviceLock::Holder>& holder) {
    const OpenFailure failure = classifyOpenFailure(kind, qtReason, device, settingsFile, holder);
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

std::optional<DeviceLock::Holder> holderOf(const Outcome& failed) {
    if (failed.kind() != Outcome::Kind::Busy || failed.holderPid() <= 0)
        return std::nullopt;
    return DeviceLock::Holder{failed.holderProgram(), failed.holderPid()};
}

namespace SerialDevices {

namespace {
constexpr qsizetype listedAtMost = 6;
} // namespace

QString summary(int portNumber, const QString& settingsFile) {
    const QList<Listed> found = listed();
    if (found.isEmpty() && portNumber < 1)
        return QStringLiteral("This computer shows no serial devices. Plug in the unit's USB "
                              "serial adapter.");
    if (found.isEmpty())
        return QStringLiteral("This computer shows no serial devices. Plug in the unit's USB "
                              "serial adapter, or name a device under [Ports] in %1.")
            .arg(QDir::toNativeSeparators(settingsFile));
    QStringList lines{QStringLiteral("Serial devices on this computer:")};
    for (qsizetype i = 0; i < found.size() && i < listedAtMost; ++i)
        lines << QStringLiteral("  ") + found.at(i).line;
    if (found.size() > listedAtMost)
        lines << QStringLiteral("  and %1 more").arg(found.size() - listedAtMost);
    if (portNumber < 1)
        return lines.join(u'\n');
    const QString number = QString::number(portNumber);
    lines << QStringLiteral("To use the first as Com%1, put this line under [Ports] in %2:")
                 .arg(number, QDir::toNativeSeparators(settingsFile))
          << QStringLiteral("  Com%1=%2").arg(number, found.first().path);
    return lines.join(u'\n');
}

} // namespace SerialDevices
