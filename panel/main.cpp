// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "device/StartupSettings.h"
#include "platform/PanelStyle.h"
#include "platform/PortNames.h"
#include "platform/SerialDevices.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

const char usage[] =
    "Usage: vx731k-panel [--help] [--version] [--ports]\n"
    "\n"
    "The control panel for the VX-731K time code unit: one window whose controls send the\n"
    "unit's commands over a serial port. Its settings live in\n"
    "$XDG_CONFIG_HOME/731k/731k.ini; the [Ports] section there names the device behind each of\n"
    "Com1: to Com9:. Starting it again with the same settings brings the running window to the\n"
    "front. --ports prints the device behind each port and the serial devices present. Qt's\n"
    "own options (-platform, -display, ...) are taken as well.\n";

// Com1 to Com9 with the device each reaches, then the serial devices this computer has.
void printPorts() {
    const QString file = SettingsStore::filePath(StartupSettings::application);
    std::printf("Ports (from %s and this system's names):\n", qPrintable(file));
    for (int port = 1; port <= 9; ++port) {
        const QString device = hostDeviceForPort(StartupSettings::application, port);
        const char* state = device.isEmpty()            ? "no device"
                            : QFileInfo::exists(device) ? "present"
                                                        : "not present";
        std::printf("  Com%d: %s (%s)\n", port, qPrintable(device), state);
    }
    const QStringList present = SerialDevices::present();
    std::printf("Serial devices on this computer:%s\n", present.isEmpty() ? " none" : "");
    for (const QString& line : present)
        std::printf("  %s\n", qPrintable(line));
}

// --help and --version answer without a display, before the window system is reached.
int answerInformationOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--version" || argument == "-v") {
            std::printf("vx731k-panel %s\n", VX731K_VERSION);
            return 0;
        }
        if (argument == "--ports") {
            printPorts();
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (const int answered = answerInformationOptions(argc, argv); answered >= 0)
        return answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vx731k-panel"));
    QApplication::setApplicationVersion(QStringLiteral(VX731K_VERSION));
    QApplication::setStyle(new PanelStyle);

    // A second start with the same settings would fight the first for the port and the file.
    SingleInstance instance(SettingsStore::filePath(StartupSettings::application));
    const SingleInstance::Start start = instance.start();
    for (const QString& note : start.notes)
        std::fprintf(stderr, "vx731k-panel: %s\n", note.toLocal8Bit().constData());
    if (!start.runs)
        return start.exitStatus;

    P731k window;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, &P731k::bringToFront);
    // Boxes of the load sequence centre on the window, so it stands where it will be shown.
    window.placeCentred();
    window.P731k_Load();
    window.showCentred();
    instance.windowShown();
    return QApplication::exec();
}
