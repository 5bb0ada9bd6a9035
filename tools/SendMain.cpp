// SPDX-License-Identifier: MIT
// vx731k-send: the panel's commands from a script, through the same serial control and frames.
#include "CommandRun.h"
#include "CommandStream.h"
#include "SendArguments.h"
#include "SendOutput.h"
#include "device/CommandWords.h"
#include "device/PortName.h"
#include "device/StartupSettings.h"
#include "line/MSComm.h"
#include "device/PortNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int usageStatus = 2;
constexpr int failureStatus = 1;
// The commands whose every byte left when `unsent` bytes of the last ones stayed queued.
QStringList commandsThatLeft(const QList<PlannedFrame>& frames, qint64 unsent) {
    qint64 total = 0;
    for (const PlannedFrame& planned : frames)
        total += frameOf(planned).size();
    QStringList left;
    qint64 end = 0;
    for (const PlannedFrame& planned : frames) {
        end += frameOf(planned).size();
        if (end <= total - unsent && (left.isEmpty() || left.last() != planned.command))
            left << planned.command;
    }
    return left;
}

int send(SendRequest& request, const PortName& port) {
    MSComm comm(StartupSettings::application);
    Outcome chosen = port.number > 0 ? comm.setCommPort(static_cast<qint16>(port.number))
                                     : comm.setDevice(port.device);
    if (chosen.failed() || (chosen = comm.setPortOpen(true)).failed()) {
        printError(withSent(chosen.description(), {}));
        return failureStatus;
    }
    for (qsizetype i = 0; i < request.frames.size(); ++i) {
        PlannedFrame& planned = request.frames[i];
        if (planned.atNextSecond) {
            // Frames before it must not hold it up on the line.
            if (const Outcome drained = comm.drain(); drained.failed()) {
                printError(withSent(drained.description(),
                                    commandsThatLeft(request.frames.first(i), comm.bytesQueued())));
                return failureStatus;
            }
            fixTimeNow(planned, true);
        }
        if (const Outcome written = comm.setOutput(frameOf(planned)); written.failed()) {
            printError(withSent(planned.command + QStringLiteral(" was not sent: ") +
                                    written.description(),
                                commandsThatLeft(request.frames.first(i), comm.bytesQueued())));
            return failureStatus;
        }
        if (planned.atNextSecond)
            printOut(timeNowLine(planned));
        if (request.verbose && planned.endsCommand)
            printOut(sentLine(request.frames, i));
    }
    if (const Outcome drained = comm.drain(); drained.failed()) {
        printError(
            withSent(drained.description(), commandsThatLeft(request.frames, comm.bytesQueued())));
        return failureStatus;
    }
    // A network port's server may close or reset within the close's last wait.
    if (const Outcome closed = comm.setPortOpen(false); closed.failed()) {
        printError(
            withSent(closed.description(), commandsThatLeft(request.frames, comm.bytesQueued())));
        return failureStatus;
    }
    return 0;
}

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
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    ParsedArguments parsed = parseSendArguments(
        arguments, [](const StartupSettings::Choice& c) { return StartupSettings::readChoice(c); });
    if (!parsed.usageError.isEmpty()) {
        printError(parsed.usageError);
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
        printError(QStringLiteral("--port: \"%1\" is not Com1 to Com9, a device path or a "
                                  "network port (tcp://HOST:PORT, rfc2217://HOST:PORT)")
                       .arg(request.port));
        return usageStatus;
    }

    if (request.dryRun) {
        printOut(QStringLiteral("port: %1 (dry run: nothing is sent)").arg(portDescription(*port)));
        for (PlannedFrame& planned : request.frames) {
            if (planned.atNextSecond)
                fixTimeNow(planned, false);
            printOut(frameLine(planned.code, planned.payload, frameOf(planned)));
        }
        return 0;
    }
    if (request.commandStream) {
        std::unique_ptr<CommandOutlet> outlet = request.direct ? nullptr : panelOutlet(*port);
        if (!outlet)
            outlet = directOutlet(*port);
        return outlet ? runCommandStream(*outlet, request) : failureStatus;
    }
    if (!request.direct)
        if (const std::unique_ptr<CommandOutlet> panel = panelOutlet(*port))
            return sendEachCommand(*panel, request);
    return send(request, *port);
}
