// SPDX-License-Identifier: MIT
#include "SendOutput.h"

#include "line/LineTiming.h"
#include "protocol/CommandWords.h"

#include <QDateTime>
#include <chrono>
#include <cstdio>

namespace {

// The next whole second of local time that a frame written now can still reach.
QDateTime nextWholeSecond(qsizetype frameLength) {
    using namespace std::chrono;
    const auto wire = microseconds(LineTiming::wireTimeUs(frameLength));
    const auto second = ceil<seconds>(system_clock::now() + wire + milliseconds(1));
    return QDateTime::fromMSecsSinceEpoch(
        duration_cast<milliseconds>(second.time_since_epoch()).count());
}

QString listed(const QStringList& commands) {
    return commands.isEmpty() ? QStringLiteral("Nothing was sent.")
                              : QStringLiteral("Sent before the failure: %1.")
                                    .arg(commands.join(QStringLiteral(", ")));
}

// "X", "X and the command after it", "X and the N commands after it".
QString withThoseAfter(const QString& first, qsizetype count) {
    const QString after = count == 1 ? QString()
                          : count == 2
                              ? QStringLiteral(" and the command after it")
                              : QStringLiteral(" and the %1 commands after it").arg(count - 1);
    return first + after;
}

} // namespace

void printOut(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

void printError(const QString& text) {
    std::fprintf(stderr, "vx731k-send: %s\n", text.toLocal8Bit().constData());
}

QByteArray frameOf(const PlannedFrame& planned) {
    return buildFrame(planned.code, planned.payload);
}

void fixTimeNow(PlannedFrame& planned) {
    const qsizetype length = commandInfo(planned.code).payloadLength + 1 + frameTrailerLength;
    const QTime time = nextWholeSecond(length).time();
    planned.payload = timePresetAt(time.hour(), time.minute(), time.second());
}

// The failure, then what was sent before it: on a line of its own after a text of several lines,
// whose last line may be one to copy, such as a suggested [Ports] line.
QString withSent(const QString& failure, const QStringList& commands) {
    return failure + (failure.contains(u'\n') ? u'\n' : u' ') + listed(commands);
}

QString withNotSent(const QString& failure, const QString& first, qsizetype count) {
    const QString commands = QStringLiteral("Not sent: ") + withThoseAfter(first, count) + u'.';
    return failure + (failure.contains(u'\n') ? u'\n' : u' ') + commands;
}

QString panelLost(const QString& reason) {
    return QStringLiteral("The panel was lost before it told that the commands queued in it had "
                          "all left: ") +
           reason + u'.';
}

QString withNotKnownLeft(const QString& failure, const QStringList& toldLeft,
                         const QString& firstNotKnown, qsizetype notKnown) {
    // The failure's words may end without their stop; the next sentence starts on its own.
    QString text = failure;
    if (!text.endsWith(u'.') && !text.endsWith(u'\n'))
        text += u'.';
    text += text.contains(u'\n') ? u'\n' : u' ';
    if (toldLeft.isEmpty())
        text += QStringLiteral("None was told to have left.");
    else if (toldLeft.size() == 1)
        text += QStringLiteral("Told to have left: ") + toldLeft.first() + u'.';
    else
        text += QStringLiteral("Told to have left: the first %1 commands, the last of them %2.")
                    .arg(toldLeft.size())
                    .arg(toldLeft.last());
    if (notKnown > 0)
        text += QStringLiteral(" Not known to have left: ") +
                withThoseAfter(firstNotKnown, notKnown) + u'.';
    return text;
}

QString timeNowLine(const PlannedFrame& planned) {
    return QStringLiteral("time now: %1 at %2")
        .arg(frameLine(planned.code, planned.payload, frameOf(planned)),
             QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")));
}

// --verbose: a command with each of its frames, once the last of them is written.
QString sentLine(const QList<PlannedFrame>& frames, qsizetype last) {
    qsizetype first = last;
    while (first > 0 && !frames.at(first - 1).endsCommand)
        --first;
    QStringList lines;
    for (qsizetype i = first; i <= last; ++i)
        lines << frameLine(frames.at(i).code, frames.at(i).payload, frameOf(frames.at(i)));
    return QStringLiteral("sent ") + frames.at(last).command + QStringLiteral(": ") +
           lines.join(QStringLiteral("; "));
}
