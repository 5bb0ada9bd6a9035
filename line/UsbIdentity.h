// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceFiles.h"

#include <QString>
#include <optional>

// The USB adapter behind a tty, so that the device that comes back is known to be the one that
// left, whatever ttyUSB or ttyACM number it gets. sysfs keeps it on the USB device above the
// tty's interface (…/1-2/1-2:1.0/ttyUSB0 for usb-serial, …/1-2/1-2:1.0/tty/ttyACM0 for
// cdc-acm).
struct UsbIdentity {
    QString vendorId;  // idVendor, four hex digits: "0403"
    QString productId; // idProduct: "6001"
    QString manufacturer;
    QString product;
    QString serial;   // empty where the chip has none
    QString portPath; // the USB device's name, bus then ports: "1-2", "1-1.4"

    // One adapter: the same vendor, product and serial number; without a serial number, the same
    // vendor and product in the same USB socket.
    bool sameAdapter(const UsbIdentity& other) const;
    // What the device calls itself: its manufacturer and product strings ("FTDI FT232R USB
    // UART", "QEMU USB SERIAL"); where it gives no product string, its vendor and product numbers
    // ("USB device 1a86:7523"). Never a model guessed from the numbers: one pair of them stands
    // for several chips (0403:6001 is the FT232AM, BM, R and RL alike).
    QString ownName() const;
    bool operator==(const UsbIdentity&) const = default;
};

namespace UsbIdentities {

// The kernel's name of the tty a device path reaches ("ttyUSB0"); empty where the path reaches
// nothing directly under /dev (a pseudo-terminal lies in /dev/pts).
QString ttyName(const QString& devicePath, const DeviceFiles& files);
// The adapter behind a tty of that name; nothing for a tty that is no USB device's.
std::optional<UsbIdentity> ofTty(const QString& ttyName, const DeviceFiles& files);
// The device path of the tty that has this adapter now ("/dev/ttyUSB1"); empty where none has.
QString find(const UsbIdentity& adapter, const DeviceFiles& files);

} // namespace UsbIdentities
