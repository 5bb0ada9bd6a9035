// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceFiles.h"

#include <QList>
#include <QString>
#include <functional>

// The serial devices this computer has now, as the system lists them.
struct SerialDeviceEntry {
    QString path;  // "/dev/ttyUSB0"
    QString byId;  // its /dev/serial/by-id link, which survives replugging; empty where none
    QString maker; // as the device reports them; empty where unknown
    QString product;
    QString serialNumber;

    // The name to reach it by: the by-id link where it has one, else its path.
    QString preferredName() const { return byId.isEmpty() ? path : byId; }
    // "FTDI, FT232R USB UART, serial number A10K3XYZ": what is known of it, empty where nothing.
    QString details() const;
    bool operator==(const SerialDeviceEntry&) const = default;
};

namespace SerialDeviceList {

// Devices with a by-id name first, each group in the system's order. Legacy ports with no UART
// behind them are left out, as the system leaves them out.
QList<SerialDeviceEntry> present();

// The entry as the system lists it, with the words of a USB device taken from the device itself
// (sysfs, as UsbIdentity reads it) in place of the system's: its own name, as every message names
// the adapter, and its serial number.
SerialDeviceEntry withOwnWords(SerialDeviceEntry listed, const DeviceFiles& files);

// Tests put their own list in place of the system's; an empty source restores the system.
using Source = std::function<QList<SerialDeviceEntry>()>;
void setSource(Source source);

} // namespace SerialDeviceList
