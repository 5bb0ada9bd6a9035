// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "SenderService.h"
#include "base/EndSignals.h"
#include "base/Utf8CharacterType.h"
#include "instance/SingleInstance.h"
#include "line/DeviceIdentity.h"
#include "line/NetworkAddress.h"
#include "line/SerialDevices.h"
#include "line/SerialHardware.h"
#include "ports/PortNames.h"
#include "ports/ServerFailureWords.h"
#include "ports/StartupSettings.h"
#include "settings/SettingsStore.h"
#include "widgets/PanelStyle.h"

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <sys/resource.h>

namespace {

const char usage[] =
    "Usage: vx731k-panel [--help] [--version] [--ports]\n"
    "\n"
    "The control panel for the VX-731K time code unit: one window whose controls send the\n"
    "unit's commands over a serial port. Its settings live in\n"
    "$XDG_CONFIG_HOME/731k/731k.ini; the [Ports] section there names the device behind each of\n"
    "Com1: to Com9:. Starting it again with the same settings brings the running window to the\n"
    "front. --ports prints the device behind each port and the serial devices present. Qt's\n"
    "own options (-platform, -display, ...) are taken as well.\n"
    "\n"
    "Exit status: 0 the window was closed, SIGTERM, SIGINT or SIGHUP ended the panel (the port\n"
    "and its locks closed), or the running panel was brought to the front,\n"
    "1 no display or a running panel that cannot be reached, 2 a usage error.\n";

constexpr int failureStatus = 1;
constexpr int usageStatus = 2;

// Qt's own options, which QApplication takes from the command line with one dash or two: those
// of every program, of the widgets and of the X11 platform (qtoptions(7)).
const char* const qtOptionsWithValue[] = {"platform",
                                          "platformpluginpath",
                                          "platformtheme",
                                          "plugin",
                                          "qwindowgeometry",
                                          "qwindowicon",
                                          "qwindowtitle",
                                          "session",
                                          "style",
                                          "stylesheet",
                                          "qmljsdebugger",
                                          "display",
                                          "geometry",
                                          "title",
                                          "icon",
                                          "name",
                                          "visual",
                                          "ncols",
                                          "inputstyle",
                                          "im",
                                          "fn",
                                          "font",
                                          "bg",
                                          "background",
                                          "fg",
                                          "foreground",
                                          "btn",
                                          "button"};
// Those Qt also reads as "-style=Fusion".
const char* const qtOptionsWithEquals[] = {"style", "stylesheet", "session", "qmljsdebugger"};
const char* const qtFlags[] = {"reverse", "widgetcount", "testability", "nograb",
                               "dograb",  "sync",        "cmap",        "noxim"};

bool listed(std::span<const char* const> names, QStringView name) {
    return std::any_of(names.begin(), names.end(), [name](const char* listedName) {
        return name == QLatin1String(listedName);
    });
}

struct CommandLine {
    QString error; // empty when every argument is Qt's own
    bool namesAPlatform = false;
};

// What is left once --help, --version and --ports have been answered.
CommandLine checkArguments(int argc, char* argv[]) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!argument.startsWith(u'-')) {
            line.error = QStringLiteral("unexpected argument \"") + argument + u'"';
            return line;
        }
        const QString option = argument.mid(argument.startsWith(u"--") ? 2 : 1);
        const QString name = option.section(u'=', 0, 0);
        if (option.contains(u'=') ? listed(qtOptionsWithEquals, name) : listed(qtFlags, name)) {
            continue;
        }
        // The others take their value as the next argument only ("-platform=xcb" is none).
        if (option.contains(u'=') || !listed(qtOptionsWithValue, name)) {
            line.error = QStringLiteral("unknown option \"") + argument + u'"';
            return line;
        }
        if (++i == argc) {
            line.error = argument + QStringLiteral(" needs a value");
            return line;
        }
        // A display named on the command line is as good as one in the environment.
        if (name == QLatin1String("platform") || name == QLatin1String("display"))
            line.namesAPlatform = true;
    }
    return line;
}

// Without a display, Qt ends the program with advice to reinstall it.
bool displayReachable(const CommandLine& line) {
    return line.namesAPlatform || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The device of a port and its state: there or not, a network port (not tried), or why it is
// none.
QString portLine(const PortDevice& mapped) {
    if (!mapped.problem.isEmpty())
        return QStringLiteral("none (%1)").arg(mapped.problem);
    const QString& device = mapped.device;
    if (device.isEmpty())
        return QStringLiteral(" (no device)");
    if (NetworkAddress::namesNetworkPort(device)) {
        if (!NetworkAddress::parse(device).address)
            return QStringLiteral("%1 (%2)").arg(device, notAnAddress(device).text);
        return device + QStringLiteral(" (network; not tried)");
    }
    // Only a name the system does not have is not present; a name part too long, a folder closed
    // to the user or a loop of links is told as the system tells it, as an open would.
    const int error = DeviceIdentity::whyNothing(SerialHardware::systemLocation(device));
    // A legacy port name the kernel made with no UART found takes bytes and sends them nowhere.
    if (error == 0 && SerialHardware::lacksUart(SerialHardware::sysfsFacts(device)))
        return device +
               QStringLiteral(" (the name is there, but no serial hardware answers at it)");
    if (error == 0)
        return device + QStringLiteral(" (present)");
    if (error == ENOENT || error == ENOTDIR)
        return device + QStringLiteral(" (not present)");
    return QStringLiteral("%1 (%2)").arg(device, qt_error_string(error));
}

// Com1 to Com9 with the device each reaches, then the serial devices this computer has; what is
// wrong with the settings file goes to stderr.
void printPorts() {
    const QString file = SettingsStore::filePath(StartupSettings::application);
    if (const QString notice = StartupSettings::fileNotice(); !notice.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(notice));
    for (const QString& sentence : keysThatAreNoPort(StartupSettings::application))
        std::fprintf(stderr, "%s\n", qPrintable(sentence));
    std::printf("Ports (from %s and this system's names):\n", qPrintable(file));
    for (int port = 1; port <= portCount; ++port)
        std::printf("  Com%d: %s\n", port,
                    qPrintable(portLine(hostDeviceForPort(StartupSettings::application, port))));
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

// Every sender's connection is a file of the panel's: the soft limit (1,024 as a rule) is raised
// to what the system allows this user.
void raiseOpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    useUtf8CharacterType();
    if (const int answered = answerInformationOptions(argc, argv); answered >= 0)
        return answered;
    const CommandLine line = checkArguments(argc, argv);
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "vx731k-panel: %s; see vx731k-panel --help\n",
                     line.error.toLocal8Bit().constData());
        return usageStatus;
    }
    if (!displayReachable(line)) {
        std::fputs("vx731k-panel: no display to show the window on: DISPLAY and WAYLAND_DISPLAY "
                   "are unset; vx731k-send sends the same commands from a terminal\n",
                   stderr);
        return failureStatus;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vx731k-panel"));
    QApplication::setApplicationVersion(QStringLiteral(VX731K_VERSION));
    QApplication::setStyle(new PanelStyle);
    raiseOpenFilesLimit();
    // A logout's SIGTERM ends the panel as closing its window does: the port and its locks close.
    const EndSignals ends;

    // A second start with the same settings would fight the first for the port and the file.
    SingleInstance instance(SettingsStore::filePath(StartupSettings::application));
    const SingleInstance::Start start = instance.start();
    for (const QString& note : start.notes)
        std::fprintf(stderr, "vx731k-panel: %s\n", note.toLocal8Bit().constData());
    if (!start.runs)
        return start.exitStatus;

    P731k window;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, &P731k::bringToFront);
    const SenderService senders(instance, window.unitLink());
    // The window shows once the stored port's open has ended, its box included.
    QObject::connect(&window, &P731k::loaded, &window, [&] {
        window.showCentred();
        instance.windowShown();
    });
    // Boxes of the load sequence centre on the window, so it stands where it will be shown.
    window.placeCentred();
    window.restoreSettings();
    return ends.anyTaken() ? 0 : QApplication::exec();
}
