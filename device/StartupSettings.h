// SPDX-License-Identifier: MIT
#pragma once

#include "ControlRanges.h"
#include "base/Outcome.h"

#include <QString>
#include <functional>
#include <optional>

// The panel's saved choices: application "731k", section "Startup".
namespace StartupSettings {

inline const QString application = QStringLiteral("731k");
inline const QString section = QStringLiteral("Startup");

// A stored choice: its key, its value at the first run and the raw values its control takes.
struct Choice {
    constexpr Choice(const char* key, int firstRun, ControlRange range)
        : key(key), firstRun(firstRun), low(range.low), high(range.high) {}

    const char* key;
    int firstRun;
    int low;
    int high;
};
inline constexpr Choice port{"Zelcomm", 1, ControlRanges::port};
inline constexpr Choice hpos{"Hpos", 10, ControlRanges::hpos};
inline constexpr Choice vpos{"Vpos", 10, ControlRanges::vpos};
inline constexpr Choice hsize{"Hsize", 5, ControlRanges::hsize};
inline constexpr Choice vsize{"Vsize", 1, ControlRanges::vsize};
inline constexpr Choice wmode{"Wmode", 3, ControlRanges::windowMode};
inline constexpr Choice dmode{"Dmode", 0, ControlRanges::displayMode};
inline constexpr Choice gmode{"Gmode", 3, ControlRanges::tcMode};
inline constexpr Choice font{"Font", 0, ControlRanges::font};

// The stored value when its control takes it, else the first-run value.
int readChoice(const Choice& choice);

// A stored text as the panel writes it: decimal digits, an optional leading minus, nothing
// else, within 16 bits.
std::optional<qint16> parseStoredInteger(const QString& text);

// The value a stored text gives a control: the integer when the control accepts it, else the
// default.
int controlValue(const QString& text, int defaultValue, const std::function<bool(int)>& accepts);

// The stored value of the key when it is an integer that the control accepts, else the default.
int readValue(const QString& key, int defaultValue, const std::function<bool(int)>& accepts);

Outcome save(const QString& key, int value);

// What start-up tells about the settings file (lines skipped, or why none of it is read); empty
// when every line counts.
QString fileNotice();

} // namespace StartupSettings
