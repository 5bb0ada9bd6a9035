// SPDX-License-Identifier: MIT
#include "DeviceWords.h"

#include <QHash>

namespace {

// The chips of common USB serial adapters, by USB vendor and product, as udev's hardware
// database (usb.ids) knows them; most CH340 and PL2303 adapters give no maker of their own.
QString chipOf(const UsbIdentity& adapter) {
    static const QHash<QString, QString> chips{
        {QStringLiteral("0403:6001"), QStringLiteral("FT232R")},
        {QStringLiteral("0403:6010"), QStringLiteral("FT2232")},
        {QStringLiteral("0403:6011"), QStringLiteral("FT4232")},
        {QStringLiteral("0403:6014"), QStringLiteral("FT232H")},
        {QStringLiteral("0403:6015"), QStringLiteral("FT231X")},
        {QStringLiteral("067b:2303"), QStringLiteral("PL2303")},
        {QStringLiteral("10c4:ea60"), QStringLiteral("CP210x")},
        {QStringLiteral("1a86:7523"), QStringLiteral("CH340")},
        {QStringLiteral("1a86:5523"), QStringLiteral("CH341")},
    };
    return chips.value(adapter.vendorId.toLower() + u':' + adapter.productId.toLower());
}

QString modelOf(const UsbIdentity& adapter) {
    const QString chip = chipOf(adapter);
    const QString model = chip.isEmpty() ? adapter.product : chip;
    if (model.isEmpty())
        return QStringLiteral("USB device %1:%2").arg(adapter.vendorId, adapter.productId);
    if (adapter.manufacturer.isEmpty() || model.startsWith(adapter.manufacturer))
        return model;
    return adapter.manufacturer + u' ' + model;
}

} // namespace

namespace DeviceWords {

QString adapter(const UsbIdentity& adapter) {
    if (!adapter.serial.isEmpty())
        return modelOf(adapter) + QStringLiteral(" serial ") + adapter.serial;
    return modelOf(adapter) + QStringLiteral(" on USB port ") + adapter.portPath;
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
    return QStringLiteral("in use by %1 (process %2)")
        .arg(holder->program, QString::number(holder->pid));
}

} // namespace DeviceWords
