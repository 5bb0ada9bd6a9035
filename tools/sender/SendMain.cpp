// SPDX-License-Identifier: MIT
// vx731k-send: the panel's commands from a script, through the same serial control and frames.
#include "CommandOutlet.h"
#include "CommandRun.h"
#include "CommandStream.h"
#include "SendOutput.h"
#include "base/EndSignals.h"
#include "base/Utf8CharacterType.h"
#include "ports/PortName.h"
#include "ports/PortNames.h"
#include "ports/StartupSettings.h"
#include "protocol/CommandWords.h"
#include "sending/SendArguments.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

constexpr int usageStatus = 2;
constexpr int failureStatus = 1;

QString portDescription(const PortName& port) {
    if (port.number == 0)
        return port.device;
    const PortDevice mapped = hostDeviceForPort(StartupSettings::application, port.number);
    return QStringLiteral("Com%1 (%2)")
        .arg(QString::number(port.number),
             mapped.problem.isEmpty() ? mapped.device : QStringLiteral("none: ") + mapped.problem);
}

// What is wrong with the settings file, as the panel tells it.
void printSettingsNotices() {
    if (const QString notice = StartupSettings::fileNotice(); !notice.isEmpty())
        printError(notice);
    for (const QString& sentence : keysThatAreNoPort(StartupSettings::application))
        printError(sentence);
}

} // namespace

int main(int argc, char* argv[]) {
    useUtf8CharacterType();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    ParsedArguments parsed = parseSendArguments(
        arguments, [](const StartupSettings::Choice& c) { return StartupSettings::readChoice(c); });
    if (parsed.usage.failed()) {
        printError(parsed.usage.description());
        std::fputs("Try 'vx731k-send --help'.\n", stderr);
        return usageStatus;
    }
    SendRequest& request = parsed.request;
    if (request.help) {
        std::fputs(sendUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (request.version) {
        printOut(QStringLiteral("vx731k-send " VX731K_VERSION));
        return 0;
    }

    printSettingsNotices();
    const std::optional<PortName> port =
        request.port.isEmpty() ? PortName{StartupSettings::readChoice(StartupSettings::port), {}}
                               : parsePortName(request.port);
    if (!port) {
        printError(QStringLiteral("--port: \"%1\" is not Com1 to Com%2, a device path or a "
                                  "network port (tcp://HOST:PORT, rfc2217://HOST:PORT)")
                       .arg(request.port, QString::number(portCount)));
        return usageStatus;
    }

    if (request.dryRun) {
        printOut(QStringLiteral("port: %1 (dry run: nothing is sent)").arg(portDescription(*port)));
        for (PlannedFrame& planned : request.frames) {
            if (planned.atNextSecond)
                fixTimeNow(planned);
            printOut(frameLine(planned.code, planned.payload, frameOf(planned)));
        }
        return 0;
    }
    bool withheld = false;
    std::unique_ptr<CommandOutlet> outlet = request.direct ? nullptr : panelOutlet(*port, withheld);
    if (withheld)
        return failureStatus;
    std::optional<EndSignals> ends;
    if (!outlet) {
        // The sender's own open holds the device: a signal that ends the sender closes it first,
        // and the status tells the signal as a shell would.
        ends.emplace([&outlet](int number) {
            outlet.reset();
            std::fflush(stdout);
            ::_exit(128 + number);
        });
        if (!openDirectOutlet(outlet, *port,
                              request.commandStream ? DeviceComesBack::Reopened
                                                    : DeviceComesBack::Left))
            return failureStatus;
    }
    return request.commandStream ? runCommandStream(*outlet, request)
                                 : sendEachCommand(*outlet, request);
}
