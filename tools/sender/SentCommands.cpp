// SPDX-License-Identifier: MIT
#include "SentCommands.h"

qsizetype SentCommands::leftCount(qint64 notLeft) const {
    qint64 total = 0;
    for (const Command& command : m_commands)
        total += command.bytes;
    qsizetype count = 0;
    qint64 end = 0;
    for (const Command& command : m_commands) {
        end += command.bytes;
        if (end > total - notLeft)
            break;
        ++count;
    }
    return count;
}

QList<SentCommands::Command> SentCommands::left(qint64 notLeft) const {
    return m_commands.first(leftCount(notLeft));
}

QList<SentCommands::Command> SentCommands::notLeft(qint64 notLeft) const {
    return m_commands.sliced(leftCount(notLeft));
}
