// SPDX-License-Identifier: MIT
#pragma once

#include "SendArguments.h"

#include <QList>
#include <QString>
#include <QStringList>

// One command with its arguments and nothing else: a line of the sender's command stream, or a
// command that vx731k-send hands to a running panel. Checked by the command line's own parser.
struct OneCommand {
    QList<PlannedFrame> frames; // empty when the words are no command
    QString error;              // why not, as the command line's parser says it
};

enum class TimeNow { Taken, Refused };

// "time now" is taken where the caller waits for its second itself; the panel never waits.
OneCommand parseOneCommand(const QStringList& words, const StoredChoice& stored, TimeNow timeNow);
