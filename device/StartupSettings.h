// SPDX-License-Identifier: MIT
#pragma once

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
    const char* key;
    int firstRun;
    int low;
    int high;
};
inline constexpr Choice port{"Zelcomm", 1, 1, 9};
inline constexpr Choice hpos{"Hpos", 10, 1, 194};
inline constexpr Choice vpos{"Vpos", 10, 6, 63};
inline constexpr Choice hsize{"Hsize", 5, 4, 15};
inline constexpr Choice vsize{"Vsize", 1, 1, 3};
inline constexpr Choice wmode{"Wmode", 3, 0, 3};
inline constexpr Choice dmode{"Dmode", 0, 0, 3};
inline constexpr Choice gmode{"Gmode", 3, 0, 4};
inline constexpr Choice font{"Font", 0, 0, 1};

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
