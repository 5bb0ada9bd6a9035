#include "SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace SettingsStore {

namespace {

QString configHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString statusText(QSettings::Status status) {
    switch (status) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("the file or its folder cannot be read or written");
    case QSettings::FormatError:
        return QStringLiteral("the file is not a valid settings file");
    }
    return QStringLiteral("unknown error");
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
    if (settings.status() != QSettings::NoError)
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
    if (settings.status() != QSettings::NoError)
        return Outcome::failure(
            QStringLiteral("Cannot save the setting \"%1\" in %2: %3; the file is left as it is.")
                .arg(key, path, statusText(settings.status())));

    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory))
        return Outcome::failure(
            QStringLiteral("Cannot save the setting \"%1\" in %2: the folder %3 cannot be created.")
                .arg(key, path, directory));

    settings.setValue(keyPath(section, key), text);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return Outcome::failure(QStringLiteral("Cannot save the setting \"%1\" in %2: %3.")
                                    .arg(key, path, statusText(settings.status())));
    return Outcome::success();
}

} // namespace SettingsStore
