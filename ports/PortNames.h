// SPDX-License-Identifier: MIT
#pragma once

#include "line/PortTarget.h"

#include <QString>
#include <QStringList>

// The systems whose port names differ.
enum class HostSystem { Linux, Windows, MacOS };
HostSystem thisSystem();

// The system's usual device for port number n: COMn on Windows, /dev/ttyS<n-1> on Linux, and
// none on macOS, whose serial devices (/dev/cu.*) have no numbers; there [Ports] names them.
QString systemDeviceForPort(int portNumber, HostSystem system);

// The device behind a port number, or why the settings give it none.
struct PortDevice {
    QString device;  // empty when there is none
    QString problem; // for the operator, when a line of the settings names no device for it
    // A sentence for each key of [Ports] that is no port.
    QStringList keysThatAreNoPort;
};

// The host device behind port number n: the text of "Com<n>" (any case) in the section "Ports"
// of the application's settings, "~/" taken from the home folder and "./" or "../" from the
// settings file's folder, when that key exists, else the system's usual device (maybe none). A
// line meant for the port that names no device (an empty value, no "=", a list, or one outside
// any good section) gives none and says why.
PortDevice hostDeviceForPort(const QString& application, int portNumber);

// "[Ports] has Com10=/dev/ttyUSB0, but the ports are Com1 to Com9." for each such key.
QStringList keysThatAreNoPort(const QString& application);

// What the serial control opens for port number n: the device chosen for it in this run when
// there is one, else its host device, with the settings file that maps it.
PortTarget portTarget(const QString& application, int portNumber, const QString& chosenDevice = {});
