// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The serial devices this computer has, for messages that say where a unit could be.
namespace SerialDevices {

// One line a device: its path, its /dev/serial/by-id name, maker, product and serial number
// where known. Legacy ports with no UART behind them are left out.
QStringList present();

// "Serial devices here: ..." with at most six of them and a count of the rest, and for a port
// number from 1 the [Ports] line that reaches the first; or that there are none. Port number 0
// stands for a device given by its path, which no [Ports] line names.
QString summary(int portNumber, const QString& settingsFile);

} // namespace SerialDevices
