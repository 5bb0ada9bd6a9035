// SPDX-License-Identifier: MIT
#include "StartupSettings.h"

#include "settings/SettingsStore.h"

#include <limits>

namespace StartupSettings {

// At most five digits after an optional minus keep the int far from overflow before the 16-bit
// check: "-40000" parses to -40000 and is refused, while "+5", " 5", "" and a lone "-" fail
// earlier.
std::optional<qint16> parseStoredInteger(const QString& text) {
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    constexpr qsizetype longestDigits = 5;
    const qsizetype digits = text.size() - digitsFrom;
    if (digits < 1 || digits > longestDigits)
        return std::nullopt;
    int value = 0;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    if (digitsFrom == 1)
        value = -value;
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(value);
}

// A text that does not parse and an integer the control rejects both fall back to the same
// default.
int controlValue(const QString& text, int defaultValue, const std::function<bool(int)>& accepts) {
    const std::optional<qint16> value = parseStoredInteger(text);
    return value && accepts(*value) ? *value : defaultValue;
}

// The default is passed as the fallback text, so a key that is not there parses back to the
// default itself.
int readValue(const QString& key, int defaultValue, const std::function<bool(int)>& accepts) {
    return controlValue(
        SettingsStore::read(application, section, key, QString::number(defaultValue)), defaultValue,
        accepts);
}

// The range is inclusive at both ends; a stored Hpos outside ControlRanges::hpos gives the
// first-run value 10.
int readChoice(const Choice& choice) {
    return readValue(QLatin1String(choice.key), choice.firstRun,
                     [&choice](int v) { return v >= choice.low && v <= choice.high; });
}

// The value is stored as plain decimal text, the form parseStoredInteger reads back.
Outcome save(const QString& key, int value) {
    return SettingsStore::write(application, section, key, QString::number(value));
}

QString fileNotice() {
    return SettingsStore::readingNotice(application);
}

} // namespace StartupSettings
