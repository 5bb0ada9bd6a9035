#pragma once

#include <QString>

// The host device behind port number n: the text of "Com<n>" in the section "Ports" of the
// application's settings when that key exists, else the system's usual name for the n-th port.
QString hostDeviceForPort(const QString& application, int portNumber);
