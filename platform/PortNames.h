// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The systems whose port names differ.
enum class HostSystem { Linux, Windows, MacOS };
HostSystem thisSystem();

// The system's usual device for port number n: COMn on Windows, /dev/ttyS<n-1> on Linux, and
// none on macOS, whose serial devices (/dev/cu.*) have no numbers; there [Ports] names them.
QString systemDeviceForPort(int portNumber, HostSystem system);

// The host device behind port number n: the text of "Com<n>" in the section "Ports" of the
// application's settings when that key exists, else the system's usual device (maybe none).
QString hostDeviceForPort(const QString& application, int portNumber);
