// SPDX-License-Identifier: MIT
// vx731k-send's command stream: any bytes, in pieces of any size. No line is kept beyond its
// limit, the same bytes give the same lines however they are cut, and each line's words go to
// the one-command parser, which either refuses them or plans only frames of the command set.
#include "sending/OneCommand.h"
#include "tools/sender/StreamLines.h"

#include <cstdint>
#include <cstdlib>

namespace {
int firstRunValue(const StartupSettings::Choice& choice) {
    return choice.firstRun;
}

bool sameLines(const QList<StreamLines::Line>& a, const QList<StreamLines::Line>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).words != b.at(i).words || a.at(i).error != b.at(i).error)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    StreamLines whole;
    QList<StreamLines::Line> once = whole.take(input);
    once += whole.finish();
    StreamLines pieces;
    QList<StreamLines::Line> cut;
    qsizetype at = 0;
    while (at < input.size()) {
        const qsizetype count =
            std::min<qsizetype>(1 + static_cast<std::uint8_t>(input.at(at)) % 7, input.size() - at);
        cut += pieces.take(input.sliced(at, count));
        at += count;
    }
    cut += pieces.finish();
    if (!sameLines(once, cut))
        std::abort();
    for (const StreamLines::Line& line : once) {
        if (line.words.join(u' ').toUtf8().size() > StreamLines::longestLine)
            std::abort();
        if (line.words.isEmpty())
            continue;
        const OneCommand command = parseOneCommand(line.words, firstRunValue, TimeNow::Taken);
        if (command.frames.isEmpty() == command.error.isEmpty())
            std::abort();
        for (const PlannedFrame& frame : command.frames)
            if (!findCommand(static_cast<std::uint8_t>(frame.code)))
                std::abort();
    }
    return 0;
}
