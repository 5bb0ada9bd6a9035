// SPDX-License-Identifier: MIT
#pragma once

#include "IniText.h"
#include "base/Outcome.h"

#include <QString>

// Per-user store of named text values in an INI file: $XDG_CONFIG_HOME/<application>/
// <application>.ini (%APPDATA% in place of $XDG_CONFIG_HOME on Windows), one section per section.
// The file is the user's as much as the program's: a save changes the bytes of its own line only.
namespace SettingsStore {

QString filePath(const QString& application);

// The file's text; an empty one when the file is missing or cannot be read.
IniText text(const QString& application);
// Why the file is there and cannot be read at all, or empty.
QString readProblem(const QString& application);

// What the operator needs to know before the file's values serve: the lines that are skipped, or
// why none of it is read. Empty when every line counts.
QString readingNotice(const QString& application);

// The stored text, or the default when the key is missing (a bad line is skipped) or the file
// cannot be read.
QString read(const QString& application, const QString& section, const QString& key,
             const QString& defaultText);

// Creates or replaces the value; it is on disk when this returns without failure. A file with a
// bad line or a NUL byte is never written. The failure's description is for the operator: what
// keeps the file from being written and what to do, then the technical reason on its own line.
Outcome write(const QString& application, const QString& section, const QString& key,
              const QString& text);

} // namespace SettingsStore
