// SPDX-License-Identifier: MIT
// vx731k-send: the panel's commands from a script, through the same serial control and frames.
#include "CommandOutlet.h"
#include "CommandRun.h"
#include "CommandStream.h"
#include "SendOutput.h"
#include "base/Utf8CharacterType.h"
#include "device/CommandWords.h"
#include "device/PortName.h"
#include "device/PortNames.h"
#include "device/SendArguments.h"
#include "device/StartupSettings.h"
#include "line/LineTiming.h"
#include "line/SerialControl.h"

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

// A failure of the line, with what was sent before it.
Outcome failedAfter(const Outcome& failure, const QStringList& commands) {
    return Outcome::failure(failure.kind(), withSent(failure.description(), commands));
}

Outcome send(SendRequest& request, const PortName& port) {
    SerialControl comm;
    if (const Outcome opened = openOwnPort(comm, port); opened.failed())
        return failedAfter(opened, {});
    for (qsizetype i = 0; i < request.frames.size(); ++i) {
        PlannedFrame& planned = request.frames[i];
        if (planned.atNextSecond) {
            // Frames before it must not hold it up on the line.
            if (const Outcome drained = comm.drain(); drained.failed())
                return failedAfter(drained,
                                   commandsThatLeft(request.frames.first(i), comm.bytesQueued()));
            fixTimeNow(planned, true);
        }
        if (const Outcome written = comm.write(frameOf(planned)); written.failed())
            return failedAfter(
                Outcome::failure(written.kind(), planned.command +
                                                     QStringLiteral(" was not sent: ") +
                                                     written.description()),
                commandsThatLeft(request.frames.first(i), comm.bytesQueued()));
        if (planned.atNextSecond)
            printOut(timeNowLine(planned));
        if (request.verbose && planned.endsCommand)
            printOut(sentLine(request.frames, i));
    }
    if (const Outcome drained = comm.drain(); drained.failed())
        return failedAfter(drained, commandsThatLeft(request.frames, comm.bytesQueued()));
    // A network port's server may close or reset within the close's last wait.
    if (const Outcome closed = comm.close(); closed.failed())
        return failedAfter(closed, commandsThatLeft(request.frames, comm.bytesQueued()));
    return Outcome::success();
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
    if (const Outcome sent = send(request, *port); sent.failed()) {
        printError(sent.description());
        return failureStatus;
    }
    return 0;
}
