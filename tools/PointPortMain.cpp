// SPDX-License-Identifier: MIT
// Points a numbered port at a device in the panel's settings file, through the settings store, so
// that only the port's own line changes and the operator's other lines stay as they are:
// "point_port Com1 DEVICE" stores Com1=DEVICE under [Ports].
#include "base/Utf8CharacterType.h"
#include "ports/PortName.h"
#include "ports/StartupSettings.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    useUtf8CharacterType();
    QCoreApplication app(argc, argv);
    const std::optional<PortName> port =
        argc == 3 ? parsePortName(QString::fromLocal8Bit(argv[1])) : std::nullopt;
    if (!port || port->number == 0) {
        std::fprintf(stderr, "usage: point_port Com1..Com9 DEVICE\n");
        return 2;
    }
    const Outcome saved =
        SettingsStore::write(StartupSettings::application, QStringLiteral("Ports"), port->label(),
                             QString::fromLocal8Bit(argv[2]));
    if (saved.failed()) {
        std::fprintf(stderr, "point_port: %s\n", qPrintable(saved.description()));
        return 1;
    }
    return 0;
}
