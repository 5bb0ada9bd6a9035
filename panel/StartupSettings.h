#pragma once

#include "platform/Outcome.h"

#include <QString>
#include <functional>
#include <optional>

// The panel's saved choices: application "731k", section "Startup".
namespace StartupSettings {

inline const QString application = QStringLiteral("731k");
inline const QString section = QStringLiteral("Startup");

// A stored text as the panel writes it: decimal digits, an optional leading minus, nothing
// else, within 16 bits.
std::optional<qint16> parseStoredInteger(const QString& text);

// The value a stored text gives a control: the integer when the control accepts it, else the
// default.
int controlValue(const QString& text, int defaultValue, const std::function<bool(int)>& accepts);

// The stored value of the key when it is an integer that the control accepts, else the default.
int readValue(const QString& key, int defaultValue, const std::function<bool(int)>& accepts);

Outcome save(const QString& key, int value);

} // namespace StartupSettings
