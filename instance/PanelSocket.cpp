// SPDX-License-Identifier: MIT
#include "PanelSocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
// The longest path Qt's local sockets take: sun_path less its closing NUL and the NUL that Qt
// keeps in front for an abstract name on Linux (extraCharacters in qlocalserver_unix.cpp and
// qlocalsocket_unix.cpp): 106 bytes on Linux.
constexpr qsizetype longestSocketPath = sizeof(sockaddr_un{}.sun_path) - 2;

bool fits(const QString& path) {
    return QFile::encodeName(path).size() <= longestSocketPath;
}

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

QString ownFolderIn(const QString& temporary) {
    return temporary + QStringLiteral("/vx731k-panel-") + QString::number(::geteuid());
}

// A folder of the user's own in a temporary folder, which nobody else may have made or entered.
QString ownFolder(const QString& temporary, QString& problem) {
    const QString own = ownFolderIn(temporary);
    const QByteArray native = QFile::encodeName(own);
    ::mkdir(native.constData(), S_IRWXU); // an existing one is checked below
    if (!onlyThisUsersFolder(native)) {
        problem = own + QStringLiteral(" is not a folder that only this user can enter");
        return {};
    }
    return own;
}

// XDG_RUNTIME_DIR is the user's own by its definition; without it, the session's folder, else a
// folder of the user's own in the temporary folder.
QString socketFolder(QString& problem) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        return runtime;
    const QString session = sessionFolder();
    if (!session.isEmpty())
        return session;
    return ownFolder(QDir::tempPath(), problem);
}

// Where the socket's path in its folder is too long for a socket, a folder of the user's own in
// the temporary folder, or in /tmp where that is too long as well: every program of the user
// that finds the first too long comes to the same one.
QString shortSocketPath(const QString& longPath, const QString& name, QString& problem) {
    for (const QString& temporary : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        const QString path = ownFolderIn(temporary) + QLatin1Char('/') + name;
        if (!fits(path))
            continue;
        return ownFolder(temporary, problem).isEmpty() ? QString() : path;
    }
    problem = QStringLiteral("the socket's path %1 has %2 bytes, more than the %3 a socket's path "
                             "may have, and no shorter folder of this user's own is at hand")
                  .arg(longPath, QString::number(QFile::encodeName(longPath).size()),
                       QString::number(longestSocketPath));
    return {};
}
#endif

} // namespace

namespace PanelSocket {

QString settingsFileKey(const QString& settingsFile) {
    return QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath());
}

QString serverName(const QString& settingsFile, QString& problem) {
    const QString name = socketName(settingsFileKey(settingsFile));
#ifdef Q_OS_UNIX
    const QString folder = socketFolder(problem);
    if (folder.isEmpty())
        return {};
    const QString path = folder + QLatin1Char('/') + name;
    return fits(path) ? path : shortSocketPath(path, name, problem);
#else
    Q_UNUSED(problem);
    return name;
#endif
}

} // namespace PanelSocket
