// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "protocol/ControlRanges.h"
#include "settings/SettingsStore.h"

#include <QString>
#include <optional>
#include <span>
#include <utility>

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

// A stored text as the panel writes it: decimal digits, an optional leading minus, nothing
// else, within 16 bits.
std::optional<qint16> parseStoredInteger(const QString& text);

// The value a stored text gives a choice: its integer when the choice's range holds it, else the
// first-run value. The one rule for every value the file gives.
int checkedValue(const std::optional<QString>& text, const Choice& choice);

// The stored choices as one read of the settings file gives them.
class StoredChoices {
public:
    static StoredChoices read();

    // The choice's value by checkedValue.
    int value(const Choice& choice) const;
    // What start-up tells about the settings file (lines skipped, or why none of it is read);
    // empty when every line counts.
    const QString& notice() const { return m_notice; }
    // The line the notice tells, which keeps every save out of the file; empty where none does.
    const QString& fault() const { return m_fault; }

private:
    explicit StoredChoices(const SettingsStore::File& file);

    IniText m_text;
    QString m_notice;
    QString m_fault;
};

// The stored value of one choice, from a read of its own.
int readChoice(const Choice& choice);

Outcome save(const QString& key, int value);
// The choices' values in one write of the file: it holds all of them or none of them.
Outcome save(std::span<const std::pair<Choice, int>> values);

// StoredChoices' notice, from a read of its own.
QString fileNotice();

} // namespace StartupSettings
