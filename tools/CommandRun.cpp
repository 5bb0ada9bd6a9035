// SPDX-License-Identifier: MIT
#include "CommandRun.h"

#include "SendOutput.h"

namespace {

// One command as it left: the name of its last frame and the total size of its built frames,
// counted after the outlet has sent them.
struct SentCommand {
    QString name;
    qint64 bytes = 0;
};

// The commands whose every byte left, when the last `notLeft` bytes of those handed on did not.
QStringList commandsThatLeft(const QList<SentCommand>& sent, qint64 notLeft) {
    qint64 total = 0;
    for (const SentCommand& command : sent)
        total += command.bytes;
    QStringList left;
    qint64 end = 0;
    for (const SentCommand& command : sent) {
        end += command.bytes;
        // A command counts as gone only if its running end lies at or before the bytes that did
        // leave: commands of 10, 6 and 4 bytes with 5 not left give a limit of 15 and ends of 10,
        // 16 and 20, so only the first is listed.
        if (end <= total - notLeft)
            left << command.name;
    }
    return left;
}

} // namespace

// Each command is the run of frames up to one marked endsCommand, handed to the outlet in order.
// Frames after the last such mark are not sent. Any send or finish failure prints which commands
// fully left and returns 1.
int sendEachCommand(CommandOutlet& outlet, SendRequest& request) {
    constexpr int failureStatus = 1;
    QList<SentCommand> sent;
    qsizetype first = 0;
    for (qsizetype last = 0; last < request.frames.size(); ++last) {
        if (!request.frames.at(last).endsCommand)
            continue;
        // The slice is a copy that send may rewrite; it is copied back into request.frames so the
        // printouts below read the frames as sent.
        QList<PlannedFrame> command = request.frames.sliced(first, last - first + 1);
        if (const Outcome written = outlet.send(command); written.failed()) {
            printError(withSent(command.last().command + QStringLiteral(" was not sent: ") +
                                    written.description(),
                                commandsThatLeft(sent, outlet.bytesNotLeft())));
            return failureStatus;
        }
        // The time "time now" stood for, for the printout.
        std::copy(command.begin(), command.end(), request.frames.begin() + first);
        if (command.last().atNextSecond)
            printOut(timeNowLine(command.last()));
        if (request.verbose)
            printOut(sentLine(request.frames, last));
        qint64 bytes = 0;
        for (const PlannedFrame& planned : std::as_const(command))
            bytes += frameOf(planned).size();
        sent.append({command.last().command, bytes});
        first = last + 1;
    }
    // The finish runs once, after every command was handed on, and its failure is reported against
    // the same tally of commands that left.
    if (const Outcome finished = outlet.finish(); finished.failed()) {
        printError(withSent(finished.description(), commandsThatLeft(sent, outlet.bytesNotLeft())));
        return failureStatus;
    }
    return 0;
}
