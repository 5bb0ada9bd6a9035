// SPDX-License-Identifier: MIT
#include "CommandRun.h"

#include "SendOutput.h"

int sendEachCommand(CommandOutlet& outlet, SendRequest& request) {
    constexpr int failureStatus = 1;
    QStringList sent;
    qsizetype first = 0;
    for (qsizetype last = 0; last < request.frames.size(); ++last) {
        if (!request.frames.at(last).endsCommand)
            continue;
        QList<PlannedFrame> command = request.frames.sliced(first, last - first + 1);
        if (const Outcome written = outlet.send(command); written.failed()) {
            printError(withSent(command.last().command + QStringLiteral(" was not sent: ") +
                                    written.description(),
                                sent));
            return failureStatus;
        }
        // The time "time now" stood for, for the printout.
        std::copy(command.begin(), command.end(), request.frames.begin() + first);
        if (command.last().atNextSecond)
            printOut(timeNowLine(command.last()));
        if (request.verbose)
            printOut(sentLine(request.frames, last));
        sent << command.last().command;
        first = last + 1;
    }
    if (const Outcome finished = outlet.finish(); finished.failed()) {
        printError(withSent(finished.description(), sent));
        return failureStatus;
    }
    return 0;
}
