// SPDX-License-Identifier: MIT
#include "SerialDevices.h"

#include "SerialDeviceList.h"

#include <QDir>

namespace SerialDevices {

namespace {

constexpr qsizetype listedAtMost = 6;

struct Device {
    QString path;
    QString line;
};

QList<Device> devices() {
    QList<Device> found;
    for (const SerialDeviceEntry& device : SerialDeviceList::present()) {
        QString line = device.path;
        if (!device.byId.isEmpty())
            line += QStringLiteral(" (") + device.byId + u')';
        if (const QString details = device.details(); !details.isEmpty())
            line += QStringLiteral(": ") + details;
        found.append({device.preferredName(), line});
    }
    return found;
}

} // namespace

QStringList present() {
    QStringList lines;
    for (const Device& device : devices())
        lines << device.line;
    return lines;
}

QString summary(int portNumber, const QString& settingsFile) {
    const QList<Device> found = devices();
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
