#include "PortNames.h"

#include "SettingsStore.h"

QString hostDeviceForPort(const QString& application, int portNumber) {
#ifdef Q_OS_WIN
    const QString systemName = QStringLiteral("COM%1").arg(portNumber);
#else
    const QString systemName = QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
    const QString configured = SettingsStore::read(application, QStringLiteral("Ports"),
                                                   QStringLiteral("Com%1").arg(portNumber), {});
    return configured.trimmed().isEmpty() ? systemName : configured.trimmed();
}
