// SPDX-License-Identifier: MIT
#include "PanelSocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString socketName(const QString& settingsFile) {
    return QStringLiteral("vx731k-panel-") +
           QString::fromLatin1(
               QCryptographicHash::hash(settingsFile.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(16));
}

#ifdef Q_OS_UNIX
bool onlyThisUsersFolder(const QByteArray& native) {
    struct stat info {};
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// pam_systemd makes /run/user/UID for the user's sessions and names it in XDG_RUNTIME_DIR; a
// cron job or a command over ssh has no XDG_RUNTIME_DIR, yet the folder is there while the user
// is logged in, and both must find the one socket. VX731K_RUNTIME_BASE names another folder in
// place of /run/user, for tests only.
QString sessionFolder() {
    const QString base = qEnvironmentVariable("VX731K_RUNTIME_BASE", QStringLiteral("/run/user"));
    const QString folder = base + QLatin1Char('/') + QString::number(::geteuid());
    return onlyThisUsersFolder(QFile::encodeName(folder)) ? folder : QString();
}

// XDG_RUNTIME_DIR is the user's own by its definition; without it, the session's folder, else a
// folder of the user's own in the temporary folder, which nobody else may have made or entered.
QString socketFolder(QString& problem) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        return runtime;
    const QString session = sessionFolder();
    if (!session.isEmpty())
        return session;
    const QString own =
        QDir::tempPath() + QStringLiteral("/vx731k-panel-") + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(own);
    ::mkdir(native.constData(), S_IRWXU); // an existing one is checked below
    if (!onlyThisUsersFolder(native)) {
        problem = own + QStringLiteral(" is not a folder that only this user can enter");
        return {};
    }
    return own;
}
#endif

} // namespace

namespace PanelSocket {

QString settingsFileKey(const QString& settingsFile) {
    return QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath());
}

QString serverName(const QString& settingsFile, QString& problem) {
    const QString key = settingsFileKey(settingsFile);
#ifdef Q_OS_UNIX
    const QString folder = socketFolder(problem);
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + socketName(key);
#else
    Q_UNUSED(problem);
    return socketName(key);
#endif
}

} // namespace PanelSocket
