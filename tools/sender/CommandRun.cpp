// SPDX-License-Identifier: MIT
#include "CommandRun.h"

#include "SendOutput.h"
#include "SentCommands.h"

namespace {

qint64 bytesOf(const QList<PlannedFrame>& frames) {
    qint64 bytes = 0;
    for (const PlannedFrame& planned : frames)
        bytes += frameOf(planned).size();
    return bytes;
}

// The printouts of the commands that left, and their names.
QStringList tellLeft(const QList<SentCommands::Command>& left) {
    QStringList names;
    for (const SentCommands::Command& command : left) {
        for (const QString& line : command.lines)
            printOut(line);
        names << command.name;
    }
    return names;
}

// The failure with the commands that left, whose printouts go first; a lost panel told only of
// some that they left, and the others may have or not.
QString withWhatLeft(const CommandOutlet& outlet, const SentCommands& sent,
                     const QString& failure) {
    const QStringList left = tellLeft(sent.left(outlet.bytesNotLeft()));
    const QList<SentCommands::Command> notKnown = sent.notLeft(outlet.bytesNotLeft());
    if (outlet.lost() && !notKnown.isEmpty())
        return withNotKnownLeft(failure, left, notKnown.first().name, notKnown.size());
    return withSent(failure, left);
}

} // namespace

int sendEachCommand(CommandOutlet& outlet, SendRequest& request) {
    constexpr int failureStatus = 1;
    SentCommands sent;
    qsizetype first = 0;
    for (qsizetype last = 0; last < request.frames.size(); ++last) {
        if (!request.frames.at(last).endsCommand)
            continue;
        QList<PlannedFrame> command = request.frames.sliced(first, last - first + 1);
        const qint64 bytesAfter = bytesOf(request.frames.sliced(last + 1));
        if (const Outcome written = outlet.send(command, bytesAfter); written.failed()) {
            printError(withWhatLeft(outlet, sent,
                                    command.last().command + QStringLiteral(" was not sent: ") +
                                        written.description()));
            return failureStatus;
        }
        // The time "time now" stood for, for the printout.
        std::copy(command.begin(), command.end(), request.frames.begin() + first);
        SentCommands::Command handed{command.last().command, bytesOf(command), {}};
        if (command.last().atNextSecond)
            handed.lines << timeNowLine(command.last());
        if (request.verbose)
            handed.lines << sentLine(request.frames, last);
        sent.add(handed);
        first = last + 1;
    }
    const Outcome finished = outlet.finish();
    if (finished.failed()) {
        printError(withWhatLeft(outlet, sent, finished.description()));
        return failureStatus;
    }
    tellLeft(sent.left(0));
    return 0;
}
