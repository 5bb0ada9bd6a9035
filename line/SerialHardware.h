// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// What the kernel says of the hardware behind an open serial device. A legacy on-board port name
// such as /dev/ttyS1 exists on most PCs whether or not a UART answers there; bytes written to it
// go nowhere. Every other kind of device (USB adapters, ACM modems, Bluetooth, pseudo-terminals)
// is taken as it is.
namespace SerialHardware {

struct DeviceFacts {
    // The device's name under /dev once links are resolved: "ttyS0", "ttyUSB0", "pts/3".
    QString kernelName;
    // What TIOCGSERIAL reports as the UART type, or nothing where the request fails.
    std::optional<int> uartType;
    // The name of the driver that sysfs gives for the tty's device, empty where it gives none.
    QString driver;
};

// Where a port name leads, as QSerialPort opens it: a bare name ("ttyUSB0", "pts/3") lies
// under /dev, a path (absolute, or from "./" or "../") stands as it is.
QString systemLocation(const QString& portName);

// True only for a ttyS port of the 8250 family whose UART type is PORT_UNKNOWN: the kernel made
// the name but found no UART for it.
bool lacksUart(const DeviceFacts& facts);

// The kernel's facts for an open device.
DeviceFacts kernelFacts(const QString& devicePath, qintptr handle);

// The same facts from sysfs alone, for a name nothing opens: the UART type the serial core gives
// every user in /sys/class/tty/NAME/type, nothing where it gives none.
DeviceFacts sysfsFacts(const QString& devicePath);

// False only when the open device is a legacy port with no UART behind it.
bool uartAnswers(const QString& devicePath, qintptr handle);

// Tests put their own facts in place of the kernel's; an empty probe restores the kernel.
using FactsProbe = std::function<DeviceFacts(const QString& devicePath, qintptr handle)>;
void setFactsProbe(FactsProbe probe);

} // namespace SerialHardware
