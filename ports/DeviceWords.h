// SPDX-License-Identifier: MIT
#pragma once

#include "line/DeviceLock.h"
#include "line/UsbIdentity.h"

#include <QString>
#include <optional>

// How the panel and the sender word what the line finds of a device: which adapter it is, that
// another one has the port's name now, and which program of ours holds it.
namespace DeviceWords {

// "FTDI FT232R USB UART serial B7", or without a serial number "USB2.0-Serial on USB port 1-2":
// the device's own words.
QString adapter(const UsbIdentity& adapter);

// "/dev/ttyUSB0 is now FTDI FT232R USB UART serial B7 — not the unit's adapter, USB2.0-Serial on
// USB port 1-2", for the port list's tooltip and the port's box. now is what is behind the name,
// where it is a USB adapter.
QString anotherDevice(const QString& name, const std::optional<UsbIdentity>& now,
                      const UsbIdentity& unitsAdapter);

// "/dev/pts/3 is another terminal now…": the pseudo-terminal the port named has closed, and its
// number goes to the next terminal made.
QString anotherTerminal(const QString& name);

// "in use by vx731k-panel (process 4711)", with "of user vxoperator" for another user's process;
// "in use by another program (process 4711) of user vxoperator" where its program cannot be read;
// "in use by another program" where no holder is known.
QString inUse(const std::optional<DeviceLock::Holder>& holder);

// "user vxoperator" (or "the user with ID 64731" without a name) where the holder is another
// user's process; nothing for this user's own.
std::optional<QString> otherUser(const std::optional<DeviceLock::Holder>& holder);

} // namespace DeviceWords
