// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The commands handed on, in their order, with their bytes: once the last bytes handed on are
// known not to have left, which commands left and which did not.
class SentCommands {
public:
    struct Command {
        QString name;
        qint64 bytes = 0;
        // Its printout, told once its frames are known to have left.
        QStringList lines;
    };

    void add(Command command) { m_commands.append(std::move(command)); }

    // The commands whose every byte left, and the others, when the last notLeft bytes did not.
    QList<Command> left(qint64 notLeft) const;
    QList<Command> notLeft(qint64 notLeft) const;

private:
    qsizetype leftCount(qint64 notLeft) const;

    QList<Command> m_commands;
};
