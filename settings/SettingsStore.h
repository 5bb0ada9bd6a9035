// SPDX-License-Identifier: MIT
#pragma once

#include "IniText.h"
#include "base/Outcome.h"

#include <QList>
#include <QString>

// Per-user store of named text values in an INI file: $XDG_CONFIG_HOME/<application>/
// <application>.ini (%APPDATA% in place of $XDG_CONFIG_HOME on Windows), one section per section.
// The file is the user's as much as the program's: a save changes the bytes of its own line only.
namespace SettingsStore {

QString filePath(const QString& application);

// The file as one read of it found it.
struct File {
    QString path;
    IniText text{QByteArray()}; // empty when the file is missing or cannot be read
    QString problem;            // why the file is there and cannot be read at all, or empty
};
File readFile(const QString& application);

// What the operator needs to know before the file's values serve: the lines that are skipped, or
// why none of it is read. Empty when every line counts.
QString readingNotice(const File& file);
QString readingNotice(const QString& application);
// The line a save of the file is refused for, in a few words ("line 5 of /home/…/731k.ini:
// \"junk\""), as the refusal's cause; empty where the file may be changed.
QString faultOf(const File& file);

// The stored text, or the default when the key is missing (a bad line is skipped) or the file
// cannot be read.
QString read(const QString& application, const QString& section, const QString& key,
             const QString& defaultText);

// Creates or replaces the value; it is on disk when this returns without failure. A file with a
// bad line or a NUL byte is never written. The failure's description is for the operator: what
// keeps the file from being written and what to do, then the technical reason on its own line.
Outcome write(const QString& application, const QString& section, const QString& key,
              const QString& text);

// A key and the text to store under it.
struct Value {
    QString key;
    QString text;
};
// The values in one write: the file comes out as the writes of each in turn would leave it, and
// it never holds some of them without the others.
Outcome write(const QString& application, const QString& section, const QList<Value>& values);

// While one lives, the reads of the application's file on this thread are answered from one read
// of it, taken at its start and kept up to date by the saves made meanwhile; the saves still read
// the file itself under their lock. So a sequence of steps that each look into the file (the
// load sequence: the stored choices, the port's device, the port's save) reads it once.
class OneReading {
public:
    explicit OneReading(const QString& application);
    ~OneReading();
    OneReading(const OneReading&) = delete;
    OneReading& operator=(const OneReading&) = delete;
};

} // namespace SettingsStore
