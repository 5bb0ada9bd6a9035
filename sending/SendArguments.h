// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "ports/StartupSettings.h"
#include "protocol/CommandSet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One frame that a command line asks for.
struct PlannedFrame {
    CommandCode code;
    QByteArray payload;        // empty for "time now" until its second is known
    bool atNextSecond = false; // "time now"
    QString command{};         // the command as given, for messages: "regen on"
    bool endsCommand = true;   // false for all but the last frame of a command
};

struct SendRequest {
    QString port; // as given; empty for the port the panel stored last
    bool dryRun = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    bool direct = false;        // --direct: never through a running panel
    bool commandStream = false; // "-": the commands come from standard input, a line each
    QList<PlannedFrame> frames;
};

struct ParsedArguments {
    SendRequest request;
    Outcome usage = Outcome::success(); // a failure is a usage error, with nothing planned
};

// The panel's stored value of a choice, for the display fields a command line leaves out.
using StoredChoice = std::function<int(const StartupSettings::Choice&)>;

// Checks every word before anything is sent: one bad word and no frame is planned. Options
// stand before the first command or after the last.
ParsedArguments parseSendArguments(const QStringList& arguments, const StoredChoice& stored);

// The payload of "time now" for a moment given as hours, minutes and seconds of local time.
QByteArray timePresetAt(int hours, int minutes, int seconds);

// Every command with an example, for --help.
QString sendUsage();
