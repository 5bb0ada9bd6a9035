// SPDX-License-Identifier: MIT
#include "SettingsStore.h"

#include "IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStorageInfo>
#include <algorithm>

namespace SettingsStore {

namespace {

// Long enough for another panel or sender to finish its save; a save takes milliseconds.
constexpr int lockWaitMs = 5000;
// A lock left behind by a program that died is taken over after this long.
constexpr int staleLockMs = 10000;
// Larger than any settings file a person writes; a bigger file is not read whole into memory.
constexpr qint64 largestFile = 1024 * 1024;

QString configHome() {
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return QDir::fromNativeSeparators(appData);
#endif
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// What keeps a file or its folder from being written, in words for the operator.
QString accessProblem(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.isReadOnly())
        return QStringLiteral("the disk holding %1 is read-only. Make it writable, or start the "
                              "panel with a settings folder on another disk.")
            .arg(native);
    if (disk.isValid() && disk.bytesAvailable() == 0)
        return QStringLiteral("the disk holding %1 is full. Free some space on it.").arg(native);
    return QStringLiteral("%1 or its folder cannot be written. Check that your user may write "
                          "there.")
        .arg(native);
}

struct Contents {
    QByteArray bytes;
    QString problem; // empty when the file was read or is missing
};

Contents readFromDisk(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    // A device or a pipe in its place would be read without end, or wait for ever.
    if (!QFileInfo(path).isFile())
        return {{}, QStringLiteral("%1 is no regular file.").arg(QDir::toNativeSeparators(path))};
    if (!file.open(QIODevice::ReadOnly))
        return {{},
                QStringLiteral("%1 cannot be read: %2.")
                    .arg(QDir::toNativeSeparators(path), file.errorString())};
    if (file.size() > largestFile)
        return {{},
                QStringLiteral("%1 is larger than a settings file can be (over 1 MiB).")
                    .arg(QDir::toNativeSeparators(path))};
    // Read to the limit only: the file may grow between the look at its size and the read.
    const QByteArray bytes = file.read(largestFile + 1);
    if (bytes.size() > largestFile)
        return {{},
                QStringLiteral("%1 is larger than a settings file can be (over 1 MiB).")
                    .arg(QDir::toNativeSeparators(path))};
    return {bytes, {}};
}

// The readings alive on this thread, the innermost last.
struct Reading {
    QString path;
    Contents contents;
};
thread_local QList<Reading> readings;

Reading* readingOf(const QString& path) {
    for (qsizetype i = readings.size() - 1; i >= 0; --i)
        if (readings[i].path == path)
            return &readings[i];
    return nullptr;
}

// What the file holds now, for a reading of it that is alive.
void remember(const QString& path, const Contents& contents) {
    if (Reading* reading = readingOf(path))
        reading->contents = contents;
}

Contents readContents(const QString& path) {
    if (const Reading* reading = readingOf(path))
        return reading->contents;
    return readFromDisk(path);
}

constexpr QLatin1StringView neitherLine("is neither a section, a key=value, a comment nor blank");
constexpr qsizetype badLinesListed = 6;

// Why a save leaves the file as it is, naming the first line to correct.
QString unreadable(const QString& path, const IniText& ini) {
    const int line = ini.firstBadLine();
    const QString native = QDir::toNativeSeparators(path);
    if (line == ini.nulLine())
        return QStringLiteral("%1 is left as it is: its line %2 has a NUL byte, so none of it can "
                              "be read. Correct or remove that line.")
            .arg(native, QString::number(line));
    return QStringLiteral("%1 is left as it is while its line %2 %3: %4. Correct or remove that "
                          "line.")
        .arg(native, QString::number(line), neitherLine, ini.quotedLine(line));
}

// A value is one line of plain text that reads back as itself: nothing that would end the line,
// start a comment, or make a quoted text or a list.
bool storable(const QString& text) {
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u';' || c == u'"' || c == u',' || c == QChar(0))
            return false;
    return text.trimmed() == text;
}

QString faultOf(const QString& path, const IniText& ini) {
    if (ini.editable())
        return {};
    const int line = ini.firstBadLine();
    return QStringLiteral("line %1 of %2: %3")
        .arg(QString::number(line), QDir::toNativeSeparators(path), ini.quotedLine(line));
}

} // namespace

QString filePath(const QString& application) {
    return configHome() + QLatin1Char('/') + application + QLatin1Char('/') + application +
           QStringLiteral(".ini");
}

File readFile(const QString& application) {
    const QString path = filePath(application);
    Contents contents = readContents(path);
    return {path, IniText(std::move(contents.bytes)), std::move(contents.problem)};
}

QString faultOf(const File& file) {
    return file.problem.isEmpty() ? faultOf(file.path, file.text) : QString();
}

QString readingNotice(const QString& application) {
    return readingNotice(readFile(application));
}

QString readingNotice(const File& file) {
    const QString native = QDir::toNativeSeparators(file.path);
    if (!file.problem.isEmpty())
        return file.problem + QStringLiteral(" None of it is read and the defaults serve.");
    const IniText& ini = file.text;
    if (!ini.readable())
        return QStringLiteral("Line %1 of %2 has a NUL byte, so none of the file is read and the "
                              "defaults serve; the panel will not change this file until it is "
                              "corrected.")
            .arg(QString::number(ini.nulLine()), native);
    const QList<int>& bad = ini.badLines();
    if (bad.isEmpty())
        return {};
    if (bad.size() == 1)
        return QStringLiteral("Line %1 of %2 %3: %4. It is skipped; the panel will not change "
                              "this file until it is corrected.")
            .arg(QString::number(bad.first()), native, neitherLine, ini.quotedLine(bad.first()));
    QStringList lines{QStringLiteral("%1 has lines that %2:").arg(native, neitherLine)};
    for (qsizetype i = 0; i < bad.size() && i < badLinesListed; ++i)
        lines << QStringLiteral("  line %1: %2")
                     .arg(QString::number(bad.at(i)), ini.quotedLine(bad.at(i)));
    if (bad.size() > badLinesListed)
        lines << QStringLiteral("  and %1 more").arg(bad.size() - badLinesListed);
    lines << QStringLiteral(
        "They are skipped; the panel will not change this file until it is corrected.");
    return lines.join(u'\n');
}

QString read(const QString& application, const QString& section, const QString& key,
             const QString& defaultText) {
    return readFile(application).text.value(section, key).value_or(defaultText);
}

Outcome write(const QString& application, const QString& section, const QString& key,
              const QString& text) {
    return write(application, section, QList<Value>{{key, text}});
}

Outcome write(const QString& application, const QString& section, const QList<Value>& values) {
    const QString path = filePath(application);
    for (const Value& value : values)
        if (!storable(value.text))
            return Outcome::failure(
                QStringLiteral("the settings file cannot hold \"%1\": a value there has no line "
                               "break, \";\", quote or comma, and no blank at either end.")
                    .arg(value.text));
    // Each value in turn, as its own write would edit the file: one that stands there already
    // leaves its line as it is.
    const auto edited = [&](const QByteArray& bytes) {
        QByteArray text = bytes;
        for (const Value& value : values)
            if (const IniText ini(text); ini.value(section, value.key) != value.text)
                text = ini.withValue(section, value.key, value.text);
        return text;
    };
    const auto standsThere = [&](const IniText& ini) {
        return std::all_of(values.begin(), values.end(), [&](const Value& value) {
            return ini.value(section, value.key) == value.text;
        });
    };
    // What stands there already needs no write, no lock and no change of the file's time.
    if (const Contents before = readContents(path);
        before.problem.isEmpty() && standsThere(IniText(before.bytes)))
        return Outcome::success();
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory))
        return Outcome::failure(accessProblem(directory));

    // Two programs saving at once each take the lock in turn, so neither loses the other's line.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(staleLockMs);
    if (!lock.tryLock(lockWaitMs)) {
        if (lock.error() == QLockFile::LockFailedError)
            return Outcome::failure(QStringLiteral("another program kept %1 busy for over five "
                                                   "seconds. Try again.")
                                        .arg(QDir::toNativeSeparators(path)));
        return Outcome::failure(accessProblem(path));
    }

    // Under the lock the file itself counts, whatever a reading holds: another program may have
    // saved meanwhile.
    const Contents contents = readFromDisk(path);
    remember(path, contents);
    if (!contents.problem.isEmpty())
        return Outcome::failure(contents.problem);
    const IniText ini(contents.bytes);
    if (!ini.editable())
        return Outcome::failure(Outcome::Kind::FileFaulty, unreadable(path, ini))
            .withCause(faultOf(path, ini));
    if (standsThere(ini))
        return Outcome::success();

    const QByteArray bytes = edited(ini.bytes());
    const QFile::Permissions permissions = QFile::permissions(path);
    // A file in the same folder, flushed and renamed over the old one: a failure at any point
    // leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Outcome::failure(accessProblem(path) +
                                QStringLiteral("\n(%1)").arg(file.errorString()));
    if (permissions != QFile::Permissions())
        QFile::setPermissions(path, permissions);
    remember(path, {bytes, {}});
    return Outcome::success();
}

OneReading::OneReading(const QString& application) {
    const QString path = filePath(application);
    readings.append({path, readContents(path)});
}

OneReading::~OneReading() {
    readings.removeLast();
}

} // namespace SettingsStore
