// SPDX-License-Identifier: MIT
#include "PortNames.h"

#include "SettingsStore.h"

HostSystem thisSystem() {
#if defined(Q_OS_WIN)
    return HostSystem::Windows;
#elif defined(Q_OS_MACOS)
    return HostSystem::MacOS;
#else
    return HostSystem::Linux;
#endif
}

QString systemDeviceForPort(int portNumber, HostSystem system) {
    switch (system) {
    case HostSystem::Windows:
        return QStringLiteral("COM%1").arg(portNumber);
    case HostSystem::MacOS:
        return {};
    case HostSystem::Linux:
        break;
    }
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

QString hostDeviceForPort(const QString& application, int portNumber) {
    const QString configured = SettingsStore::read(application, QStringLiteral("Ports"),
                                                   QStringLiteral("Com%1").arg(portNumber), {});
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    return systemDeviceForPort(portNumber, thisSystem());
}
