#include "SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStorageInfo>

namespace SettingsStore {

namespace {

QString configHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// QSettings gives no system error, so a failed access is explained from the disk it is on.
QString accessProblem(const QString& path) {
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.isReadOnly())
        return QStringLiteral("the disk holding it is read-only");
    if (disk.isValid() && disk.bytesAvailable() == 0)
        return QStringLiteral("the disk holding it is full");
    return QStringLiteral("the file or its folder cannot be read or written");
}

QString statusText(QSettings::Status status, const QString& path) {
    switch (status) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return accessProblem(path);
    case QSettings::FormatError:
        return QStringLiteral("the file is not a valid settings file");
    }
    return QStringLiteral("unknown error");
}

// QSettings parses a file once per process while its size and time stay the same, and only the
// object that parsed it reports a format error; later objects over the same file must learn it
// here.
QSettings::Status fileStatus(const QSettings& settings) {
    struct Seen {
        qint64 size;
        QDateTime modified;
    };
    static QHash<QString, Seen> unparsable;
    const QFileInfo file(settings.fileName());
    if (settings.status() == QSettings::FormatError) {
        unparsable.insert(settings.fileName(), {file.size(), file.lastModified()});
        return QSettings::FormatError;
    }
    const auto seen = unparsable.constFind(settings.fileName());
    if (seen != unparsable.cend()) {
        if (seen->size == file.size() && seen->modified == file.lastModified())
            return QSettings::FormatError;
        unparsable.erase(seen);
    }
    return settings.status();
}

QString keyPath(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

} // namespace

QString filePath(const QString& application) {
    return configHome() + QLatin1Char('/') + application + QLatin1Char('/') + application +
           QStringLiteral(".ini");
}

QString read(const QString& application, const QString& section, const QString& key,
             const QString& defaultText) {
    QSettings settings(filePath(application), QSettings::IniFormat);
    if (fileStatus(settings) != QSettings::NoError)
        return defaultText;
    const QVariant value = settings.value(keyPath(section, key));
    // A value with commas reads back as a list; it is no single text, so it counts as missing.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return defaultText;
    return value.toString();
}

Outcome write(const QString& application, const QString& section, const QString& key,
              const QString& text) {
    const QString path = filePath(application);
    QSettings settings(path, QSettings::IniFormat);
    if (const QSettings::Status status = fileStatus(settings); status != QSettings::NoError)
        return Outcome::failure(
            QStringLiteral("Cannot save the setting \"%1\" in %2: %3; the file is left as it is.")
                .arg(key, path, statusText(status, path)));

    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory))
        return Outcome::failure(
            QStringLiteral("Cannot save the setting \"%1\" in %2: the folder %3 cannot be created.")
                .arg(key, path, directory));

    const QString fullKey = keyPath(section, key);
    const QVariant previous = settings.value(fullKey);
    // QSettings rewrites the whole file, dropping comments and layout that a person put there;
    // a value that stands there already needs no rewrite.
    if (previous.typeId() == QMetaType::QString && previous.toString() == text)
        return Outcome::success();
    settings.setValue(fullKey, text);
    settings.sync();
    const QSettings::Status status = settings.status();
    if (status == QSettings::NoError)
        return Outcome::success();
    // QSettings keeps an unsaved value in its per-process cache and would write it with the next
    // save that succeeds; put the old one back so that a failed save leaves no trace.
    if (previous.isValid())
        settings.setValue(fullKey, previous);
    else
        settings.remove(fullKey);
    settings.sync();
    return Outcome::failure(QStringLiteral("Cannot save the setting \"%1\" in %2: %3.")
                                .arg(key, path, statusText(status, path)));
}

} // namespace SettingsStore
