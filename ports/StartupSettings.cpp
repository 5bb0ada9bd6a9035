// SPDX-License-Identifier: MIT
#include "StartupSettings.h"

#include "settings/SettingsStore.h"

#include <limits>

namespace StartupSettings {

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

int checkedValue(const std::optional<QString>& text, const Choice& choice) {
    const std::optional<qint16> value = text ? parseStoredInteger(*text) : std::nullopt;
    return value && *value >= choice.low && *value <= choice.high ? *value : choice.firstRun;
}

StoredChoices::StoredChoices(const SettingsStore::File& file)
    : m_text(file.text), m_notice(SettingsStore::readingNotice(file)),
      m_fault(SettingsStore::faultOf(file)) {}

StoredChoices StoredChoices::read() {
    return StoredChoices(SettingsStore::readFile(application));
}

int StoredChoices::value(const Choice& choice) const {
    return checkedValue(m_text.value(section, QLatin1String(choice.key)), choice);
}

int readChoice(const Choice& choice) {
    return StoredChoices::read().value(choice);
}

Outcome save(const QString& key, int value) {
    return SettingsStore::write(application, section, key, QString::number(value));
}

Outcome save(std::span<const std::pair<Choice, int>> values) {
    QList<SettingsStore::Value> texts;
    for (const auto& [choice, value] : values)
        texts.append({QLatin1String(choice.key), QString::number(value)});
    return SettingsStore::write(application, section, texts);
}

QString fileNotice() {
    return SettingsStore::readingNotice(application);
}

} // namespace StartupSettings
