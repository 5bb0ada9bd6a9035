// SPDX-License-Identifier: MIT
#pragma once

#include "CommandSet.h"

#include <QByteArrayView>
#include <QString>
#include <span>

// Words for the unit's commands and their values: what a script types, what the simulator and
// the sender's dry run print, and the panel's list captions, all from these tables.

// One value of a one-byte command.
struct ValueWord {
    std::uint8_t value;
    const char* word;    // as a script gives it: "on", "film23.97", "time"
    const char* meaning; // as a printout says it: "on", "Film 23.97 FPS", "time"
};

// The values of a one-byte command in the order of their bytes, or none.
std::span<const ValueWord> valueWords(CommandCode code);
// The value that a word stands for, or -1.
int valueOfWord(CommandCode code, QStringView word);

// An entry of the window-mode or display-mode list, with a short name for scripts.
struct ListEntry {
    const char* caption;
    const char* word;
};
std::span<const ListEntry> windowModeEntries();
std::span<const ListEntry> displayModeEntries();

// What a frame with this payload means, in words: "run", "12:34:56:78",
// "window=3 display=1 vpos=10 vsize=1 hsize=4 hpos=10"; empty for commands without a payload.
QString frameMeaning(CommandCode code, QByteArrayView payload);

// "RunHold run  [01 03 24 56 58 2D 37 33 31 4B]".
QString frameLine(CommandCode code, QByteArrayView payload, QByteArrayView frame);

QString spacedHex(QByteArrayView bytes);

// A command as a script gives it: the word, the command it sends and what follows the word.
struct ScriptCommand {
    enum class Argument {
        None,    // "blank"
        Fixed,   // "run": always the same value
        Choice,  // "regen on": one of the command's value words
        Preset,  // "time 12:34:56:00": eight digits
        Display, // "display --hpos 20": the display set-up and the font
    };
    const char* word;
    CommandCode code;
    Argument argument;
    std::uint8_t fixedValue;
    const char* synopsis;
    const char* example;
    const char* summary;
};
std::span<const ScriptCommand> scriptCommands();
const ScriptCommand* findScriptCommand(QStringView word);
