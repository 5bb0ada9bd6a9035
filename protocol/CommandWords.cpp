// SPDX-License-Identifier: MIT
#include "CommandWords.h"

#include "ControlRanges.h"
#include "DisplaySetup.h"

#include <QStringList>
#include <algorithm>

namespace {

constexpr ValueWord tcModes[] = {
    {0, "film23.97", "Film 23.97 FPS"}, {1, "film24", "Film 24.0 FPS"},
    {2, "ebu25", "EBU 25 FPS"},         {3, "smpte29.97", "SMPTE 29.97 FPS"},
    {4, "smpte30", "SMPTE 30.0 FPS"},
};
constexpr ValueWord runHold[] = {{0, "hold", "hold"}, {1, "run", "run"}};
constexpr ValueWord genRead[] = {{0, "read", "reader"}, {1, "gen", "generator"}};
// Regenerate mode runs the other way from the other two-way commands: 0 is on.
constexpr ValueWord regen[] = {{0, "on", "on"}, {1, "off", "off"}};
constexpr ValueWord timeOrUser[] = {{0, "user", "user"}, {1, "time", "time"}};
constexpr ValueWord font[] = {{0, "normal", "normal"}, {1, "block", "block"}};

constexpr ListEntry windowModes[] = {
    {"Transparent (No Background)", "transparent"},
    {"Solid (No Background)", "solid"},
    {"Transparent (Background)", "transparent-bg"},
    {"Solid (Background)", "solid-bg"},
};
constexpr ListEntry displayModes[] = {
    {"Time & User (Side By Side)", "side-by-side"},
    {"Time & User (Stacked)", "stacked"},
    {"Time Only", "time"},
    {"User Only", "user"},
};

// A list's entries are its control's values.
static_assert(std::ssize(tcModes) == ControlRanges::tcMode.high + 1);
static_assert(std::ssize(windowModes) == ControlRanges::windowMode.high + 1);
static_assert(std::ssize(displayModes) == ControlRanges::displayMode.high + 1);
static_assert(std::ssize(font) == ControlRanges::font.high + 1);

using Arg = ScriptCommand::Argument;
constexpr ScriptCommand commands[] = {
    {"run", CommandCode::RunHold, Arg::Fixed, 1, "run", "run", "run the generator"},
    {"hold", CommandCode::RunHold, Arg::Fixed, 0, "hold", "hold", "hold the generator"},
    {"gen", CommandCode::GenRead, Arg::Fixed, 1, "gen", "gen", "the unit works as generator"},
    {"read", CommandCode::GenRead, Arg::Fixed, 0, "read", "read", "the unit works as reader"},
    {"regen", CommandCode::Regen, Arg::Choice, 0, "regen on|off", "regen on",
     "regenerate mode on or off"},
    {"mode", CommandCode::TcMode, Arg::Choice, 0,
     "mode film23.97|film24|ebu25|smpte29.97|smpte30|0-4", "mode ebu25",
     "set the generator's frame rate"},
    {"time", CommandCode::TimePreset, Arg::Preset, 0, "time HH:MM:SS:FF|HHMMSSFF|now",
     "time 10:00:00:00", "preset the generator's time (now: the next whole second)"},
    {"user", CommandCode::UserPreset, Arg::Preset, 0, "user DDDDDDDD", "user 20261216",
     "preset the user bits"},
    {"jam", CommandCode::Jam, Arg::Choice, 0, "jam time|user", "jam time",
     "jam time or user bits from the reader"},
    {"clear", CommandCode::Clear, Arg::Choice, 0, "clear time|user", "clear user",
     "reset time or user bits to zero"},
    {"blank", CommandCode::Blank, Arg::None, 0, "blank", "blank",
     "blank the on-screen time display"},
    {"unblank", CommandCode::Unblank, Arg::None, 0, "unblank", "unblank",
     "restore the on-screen time display"},
    {"defaults", CommandCode::DisplayDefaults, Arg::None, 0, "defaults", "defaults",
     "reset the on-screen display to its default position and mode"},
    {"display", CommandCode::DisplaySetup, Arg::Display, 0,
     "display [--window N] [--mode N] [--hpos H] [--vpos V] [--hsize H] [--vsize V] "
     "[--font normal|block]",
     "display --mode stacked --hpos 20 --vpos 50",
     "place and size the on-screen display (two frames: set-up, then font)"},
};

int byteAt(QByteArrayView bytes, qsizetype index) {
    return static_cast<quint8>(bytes.at(index));
}

QString presetText(QByteArrayView payload) {
    QStringList pairs;
    for (qsizetype i = 0; i < payload.size(); i += 2)
        pairs << QString::fromLatin1(payload.sliced(i, std::min<qsizetype>(2, payload.size() - i)));
    return pairs.join(QLatin1Char(':'));
}

} // namespace

std::span<const ValueWord> valueWords(CommandCode code) {
    switch (code) {
    case CommandCode::TcMode:
        return tcModes;
    case CommandCode::RunHold:
        return runHold;
    case CommandCode::GenRead:
        return genRead;
    case CommandCode::Regen:
        return regen;
    case CommandCode::Jam:
    case CommandCode::Clear:
        return timeOrUser;
    case CommandCode::FontMode:
        return font;
    case CommandCode::TimePreset:
    case CommandCode::UserPreset:
    case CommandCode::DisplayDefaults:
    case CommandCode::DisplaySetup:
    case CommandCode::Blank:
    case CommandCode::Unblank:
        break;
    }
    return {};
}

int valueOfWord(CommandCode code, QStringView word) {
    for (const ValueWord& value : valueWords(code))
        if (word == QLatin1String(value.word))
            return value.value;
    return -1;
}

std::span<const ListEntry> windowModeEntries() {
    return windowModes;
}

std::span<const ListEntry> displayModeEntries() {
    return displayModes;
}

QString frameMeaning(CommandCode code, QByteArrayView payload) {
    if (code == CommandCode::TimePreset || code == CommandCode::UserPreset)
        return presetText(payload);
    if (code == CommandCode::DisplaySetup) {
        QStringList words;
        for (qsizetype i = 0; i < payload.size() && i < std::ssize(displaySetupFields); ++i)
            words << QStringLiteral("%1=%2")
                         .arg(QLatin1String(displaySetupFields[i].name))
                         .arg(byteAt(payload, i));
        return words.join(QLatin1Char(' '));
    }
    if (payload.size() != 1)
        return {};
    const int value = byteAt(payload, 0);
    for (const ValueWord& word : valueWords(code))
        if (word.value == value)
            return QLatin1String(word.meaning);
    if (code == CommandCode::TcMode)
        return QStringLiteral("mode %1").arg(value);
    return QStringLiteral("value 0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

QString frameLine(CommandCode code, QByteArrayView payload, QByteArrayView frame) {
    const QString meaning = frameMeaning(code, payload);
    return QStringLiteral("%1%2  [%3]")
        .arg(QLatin1String(commandInfo(code).name),
             meaning.isEmpty() ? QString() : QLatin1Char(' ') + meaning, spacedHex(frame));
}

QString spacedHex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

std::span<const ScriptCommand> scriptCommands() {
    return commands;
}

const ScriptCommand* findScriptCommand(QStringView word) {
    for (const ScriptCommand& command : commands)
        if (word == QLatin1String(command.word))
            return &command;
    return nullptr;
}
