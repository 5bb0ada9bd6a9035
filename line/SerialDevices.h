// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The serial devices this computer has, for messages that say where a unit could be.
namespace SerialDevices {

struct Listed {
    QString path; // the name to use: its /dev/serial/by-id name where it has one
    QString line; // its path, its /dev/serial/by-id name, maker, product and serial number
};
// The devices present; legacy ports with no UART behind them are left out.
QList<Listed> listed();
// One line a device, as listed() gives it.
QStringList present();

} // namespace SerialDevices
