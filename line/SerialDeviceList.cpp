// SPDX-License-Identifier: MIT
#include "SerialDeviceList.h"

#include "UsbIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

QString SerialDeviceEntry::details() const {
    QStringList known;
    for (const QString& detail : {maker, product})
        if (!detail.isEmpty())
            known << detail;
    if (!serialNumber.isEmpty())
        known << QStringLiteral("serial number ") + serialNumber;
    return known.join(QStringLiteral(", "));
}

namespace SerialDeviceList {

namespace {

// udev's links for each device that has a stable identity: maker, product and serial number.
QString byIdName(const QString& systemLocation) {
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    const QString target = QFileInfo(systemLocation).canonicalFilePath();
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files))
        if (link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    return {};
}

QList<SerialDeviceEntry> systemDevices() {
    QList<SerialDeviceEntry> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        found.append(withOwnWords({info.systemLocation(), byIdName(info.systemLocation()),
                                   info.manufacturer(), info.description(), info.serialNumber()},
                                  DeviceFiles::system()));
    return found;
}

Source& source() {
    static Source instance = systemDevices;
    return instance;
}

} // namespace

SerialDeviceEntry withOwnWords(SerialDeviceEntry listed, const DeviceFiles& files) {
    // The system's list names a device by what udev made of it; read where every message reads
    // it, the device's own strings say the same in the list as in the messages.
    if (const std::optional<UsbIdentity> usb =
            UsbIdentities::ofTty(UsbIdentities::ttyName(listed.path, files), files)) {
        listed.maker.clear();
        listed.product = usb->ownName();
        listed.serialNumber = usb->serial;
    }
    return listed;
}

QList<SerialDeviceEntry> present() {
    QList<SerialDeviceEntry> devices = source()();
    std::stable_partition(devices.begin(), devices.end(),
                          [](const SerialDeviceEntry& device) { return !device.byId.isEmpty(); });
    return devices;
}

void setSource(Source replacement) {
    source() = replacement ? std::move(replacement) : Source(systemDevices);
}

} // namespace SerialDeviceList
