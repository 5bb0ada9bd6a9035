// SPDX-License-Identifier: MIT
#include "UnitState.h"

#include "protocol/CommandWords.h"
#include "protocol/DisplaySetup.h"

#include <QStringList>

void UnitState::apply(const DecodedItem& frame) {
    const QString words = frameMeaning(frame.command->code, frame.payload);
    switch (frame.command->code) {
    case CommandCode::TcMode:
        m_state["tcMode"] = words;
        break;
    case CommandCode::TimePreset:
        m_state["presetTime"] = words;
        break;
    case CommandCode::UserPreset:
        m_state["presetUser"] = words;
        break;
    case CommandCode::RunHold:
        m_state["generator"] =
            words == QLatin1String("run") ? QStringLiteral("running") : QStringLiteral("held");
        break;
    case CommandCode::Regen:
        m_state["regenerate"] = words;
        break;
    case CommandCode::Jam:
        m_state[words == QLatin1String("time") ? "presetTime" : "presetUser"] =
            QStringLiteral("jammed from reader");
        break;
    case CommandCode::Clear:
        m_state[words == QLatin1String("time") ? "presetTime" : "presetUser"] =
            QStringLiteral("00:00:00:00");
        break;
    case CommandCode::GenRead:
        m_state["source"] = words;
        break;
    case CommandCode::DisplayDefaults:
        m_state["display"] = frameMeaning(CommandCode::DisplaySetup, unitDisplayDefaults.payload());
        break;
    case CommandCode::DisplaySetup:
        m_state["display"] = words;
        break;
    case CommandCode::Blank:
        m_state["blanked"] = QStringLiteral("yes");
        break;
    case CommandCode::Unblank:
        m_state["blanked"] = QStringLiteral("no");
        break;
    case CommandCode::FontMode:
        m_state["font"] = words;
        break;
    }
}

QJsonObject UnitState::toJson() const {
    return m_state;
}

QString UnitState::toText() const {
    QStringList lines{QStringLiteral("unit state:")};
    for (auto it = m_state.begin(); it != m_state.end(); ++it)
        lines << QStringLiteral("  %1: %2").arg(it.key(), it.value().toString());
    return lines.join(QLatin1Char('\n'));
}
