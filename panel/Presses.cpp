// SPDX-License-Identifier: MIT
#include "Presses.h"

#include "ports/StartupSettings.h"
#include "sending/OneCommand.h"

QString Press::title() const {
    return row ? QLatin1String(row) + u' ' + QLatin1String(caption) : QLatin1String(caption);
}

namespace Presses {

std::span<const Press* const> byWords() {
    static constexpr const Press* presses[] = {&run,     &hold,    &generate,  &read,    &regenOff,
                                               &regenOn, &timeJam, &timeClear, &userJam, &userClear,
                                               &blank,   &unblank, &defaults};
    return presses;
}

} // namespace Presses

QList<PlannedFrame> framesOf(const Press& press) {
    return parseOneCommand(QString::fromLatin1(press.words).split(u' '),
                           StartupSettings::readChoice, TimeNow::Refused)
        .frames;
}

QString notSentText(const Press& press, const QList<PlannedFrame>& frames, qsizetype failedFrame,
                    const QString& reason) {
    // Concatenated: the reason holds device paths and servers' words.
    const QString what = failedFrame > 0
                             ? press.title() + QStringLiteral("'s ") +
                                   QLatin1String(commandInfo(frames.at(failedFrame).code).name) +
                                   QStringLiteral(" frame")
                             : press.title();
    const QString sentBefore = failedFrame > 0
                                   ? QStringLiteral(" (its %1 frame was)")
                                         .arg(QLatin1String(commandInfo(frames.first().code).name))
                                   : QString();
    return what + QStringLiteral(" was not sent") + sentBefore + QStringLiteral(": ") + reason;
}
