// SPDX-License-Identifier: MIT
#include "NotSent.h"

namespace {

// The press that sends this frame; the two-way commands tell their side by the payload byte.
QString pressOf(CommandCode code, QByteArrayView payload) {
    const bool first = !payload.isEmpty() && payload.front() == 0x01;
    switch (code) {
    case CommandCode::RunHold:
        return first ? QStringLiteral("RUN") : QStringLiteral("HOLD");
    case CommandCode::GenRead:
        return first ? QStringLiteral("GEN") : QStringLiteral("READ");
    case CommandCode::Regen:
        return first ? QStringLiteral("REGEN OFF") : QStringLiteral("REGEN ON");
    case CommandCode::TcMode:
        return QStringLiteral("TC Generator Mode SET");
    case CommandCode::TimePreset:
        return QStringLiteral("TIME SET");
    case CommandCode::UserPreset:
        return QStringLiteral("USER SET");
    case CommandCode::Jam:
        return first ? QStringLiteral("TIME JAM") : QStringLiteral("USER JAM");
    case CommandCode::Clear:
        return first ? QStringLiteral("TIME CLR") : QStringLiteral("USER CLR");
    case CommandCode::DisplayDefaults:
        return QStringLiteral("SET TO DEFAULTS");
    case CommandCode::DisplaySetup:
        return QStringLiteral("SEND DATA");
    case CommandCode::Blank:
        return QStringLiteral("BLANK");
    case CommandCode::Unblank:
        return QStringLiteral("UNBLANK");
    case CommandCode::FontMode:
        break;
    }
    return QStringLiteral("SEND DATA's FontMode frame");
}

} // namespace

QString notSentText(CommandCode code, QByteArrayView payload, const QString& reason) {
    // Concatenated: the reason holds device paths and servers' words.
    const QString sentBefore =
        code == CommandCode::FontMode ? QStringLiteral(" (its DisplaySetup frame was)") : QString();
    return pressOf(code, payload) + QStringLiteral(" was not sent") + sentBefore +
           QStringLiteral(": ") + reason;
}
