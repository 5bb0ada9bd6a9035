// SPDX-License-Identifier: MIT
#include "SerialDevices.h"

#include "SerialDeviceList.h"

namespace SerialDevices {

QList<Listed> listed() {
    QList<Listed> found;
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

QStringList present() {
    QStringList lines;
    for (const Listed& device : listed())
        lines << device.line;
    return lines;
}

} // namespace SerialDevices
