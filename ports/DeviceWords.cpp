// SPDX-License-Identifier: MIT
#include "DeviceWords.h"

#include <unistd.h>

namespace DeviceWords {

QString adapter(const UsbIdentity& adapter) {
    if (!adapter.serial.isEmpty())
        return adapter.ownName() + QStringLiteral(" serial ") + adapter.serial;
    return adapter.ownName() + QStringLiteral(" on USB port ") + adapter.portPath;
}

QString anotherDevice(const QString& name, const std::optional<UsbIdentity>& now,
                      const UsbIdentity& unitsAdapter) {
    const QString there = now ? adapter(*now) : QStringLiteral("another device");
    return QStringLiteral("%1 is now %2 — not the unit's adapter, %3")
        .arg(name, there, adapter(unitsAdapter));
}

QString anotherTerminal(const QString& name) {
    return QStringLiteral("%1 is another terminal now: the unit's terminal has closed, and a "
                          "pseudo-terminal's number goes to the next terminal made")
        .arg(name);
}

QString inUse(const std::optional<DeviceLock::Holder>& holder) {
    if (!holder)
        return QStringLiteral("in use by another program");
    const QString process = QString::number(holder->pid);
    QString text = holder->program.isEmpty()
                       ? QStringLiteral("in use by another program (process %1)").arg(process)
                       : QStringLiteral("in use by %1 (process %2)").arg(holder->program, process);
    if (const std::optional<QString> user = otherUser(holder))
        text += QStringLiteral(" of ") + *user;
    return text;
}

std::optional<QString> otherUser(const std::optional<DeviceLock::Holder>& holder) {
    if (!holder || !holder->ownerUid || *holder->ownerUid == ::geteuid())
        return std::nullopt;
    if (holder->ownerName.isEmpty())
        return QStringLiteral("the user with ID %1").arg(*holder->ownerUid);
    return QStringLiteral("user ") + holder->ownerName;
}

} // namespace DeviceWords
