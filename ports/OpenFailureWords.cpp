// SPDX-License-Identifier: MIT
#include "OpenFailureWords.h"

#include "DeviceWords.h"
#include "line/DeviceIdentity.h"
#include "line/SerialDevices.h"

#include <QDir>

namespace {

// The kernel's exclusive hold with no holder found. A pseudo-terminal keeps it past its last
// close while its master lives (the tty, and its TTY_EXCLUSIVE, is freed only when both ends
// have closed, drivers/tty/tty_io.c release_tty); a real serial device drops it at its last
// close, so one held so is open in another user's program.
OpenFailure leftHeld(const QString& device, const QString& qtReason) {
    const QString held =
        QStringLiteral("it is held for one program alone (the kernel's exclusive hold), and no "
                       "program of yours has it open: ");
    if (isPseudoTerminal(resolvedDevicePath(device)))
        return {held + QStringLiteral("a program that held it ended without letting it go, or "
                                      "another user's program holds it"),
                QStringLiteral("A pseudo-terminal keeps that hold for as long as the program "
                               "that made it keeps the terminal; vx731k-sim lets it go by itself "
                               "once its holder has ended, other such programs (socat) do not: "
                               "restart that program, or choose another port."),
                QStringLiteral("Once that hold is let go,"), qtReason};
    return {held + QStringLiteral("another user's program holds it"),
            QStringLiteral("Ask who else uses the unit to close it, or choose another port."),
            QStringLiteral("Once that program has closed it,"), qtReason};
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
    case Kind::Busy:
        // Another user's program is closed by that user alone.
        if (const std::optional<QString> user = DeviceWords::otherUser(holder))
            return {QStringLiteral("it is ") + DeviceWords::inUse(holder),
                    QStringLiteral("Ask %1 to close it, or choose another port.").arg(*user),
                    QStringLiteral("Once that program has closed it,"), QString()};
        return {QStringLiteral("it is ") + DeviceWords::inUse(holder),
                QStringLiteral("Close that program, or choose another port."),
                QStringLiteral("Close that program, then"), holder ? QString() : qtReason};
    case Kind::ExclusiveLeft:
        return leftHeld(device, qtReason);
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

std::optional<DeviceLock::Holder> holderOf(const Outcome& failed) {
    if (failed.kind() != Outcome::Kind::Busy || failed.holderPid() <= 0)
        return std::nullopt;
    return DeviceLock::Holder{failed.holderProgram(), failed.holderPid(), failed.holderUid(),
                              failed.holderUser()};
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
