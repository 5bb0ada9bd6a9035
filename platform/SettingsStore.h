#pragma once

#include "Outcome.h"

#include <QString>

// Per-user store of named text values: $XDG_CONFIG_HOME/<application>/<application>.ini, one INI
// group per section.
namespace SettingsStore {

QString filePath(const QString& application);

// The stored text, or the default when the key is missing or the file cannot be read or parsed.
QString read(const QString& application, const QString& section, const QString& key,
             const QString& defaultText);

// Creates or replaces the value; it is on disk when this returns without failure. A file that
// cannot be parsed is never overwritten.
Outcome write(const QString& application, const QString& section, const QString& key,
              const QString& text);

} // namespace SettingsStore
