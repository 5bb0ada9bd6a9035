// SPDX-License-Identifier: MIT
#include "PanelSocket.h"

#include "base/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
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

QString mode(uint bits) {
    return QStringLiteral("0") + QString::number(bits, 8);
}

// What made each place unfit, for the operator.
QString whyNoFolder(const QList<PrivateFolder::Unfit>& unfit) {
    using Why = PrivateFolder::Unfit::Why;
    QStringList reasons;
    for (const PrivateFolder::Unfit& place : unfit) {
        switch (place.why) {
        case Why::NotAFolder:
            reasons << place.path + QStringLiteral(" is no folder");
            break;
        case Why::OthersOwn:
            reasons << place.path + QStringLiteral(" is user ") + QString::number(place.owner) +
                           QStringLiteral("'s");
            break;
        case Why::OthersMayEnter:
            reasons << place.path + QStringLiteral(" has mode ") + mode(place.mode) +
                           QStringLiteral(", which lets other users in");
            break;
        case Why::CannotMake:
            reasons << QStringLiteral("cannot make ") + place.path + QStringLiteral(": ") +
                           qt_error_string(place.error);
            break;
        }
    }
    return QStringLiteral("no folder that only this user can enter is to be had (") +
           reasons.join(QStringLiteral("; ")) + u')';
}

// Where the socket's path in its folder is too long for a socket, the user's folder in the
// temporary folder, or in /tmp where that is too long as well: every program of the user that
// finds the first too long comes to the same one.
QString shortSocketPath(const QString& longPath, const QString& name, QString& problem) {
    for (const QString& temporary : {PrivateFolder::temporaryFolder(), QStringLiteral("/tmp")}) {
        if (!fits(temporary + u'/' + PrivateFolder::ownName() + u'/' + name))
            continue;
        const PrivateFolder::Search search = PrivateFolder::inTemporary(temporary);
        if (!search.folder) {
            problem = whyNoFolder(search.unfit);
            return {};
        }
        if (const QString path = *search.folder + u'/' + name; fits(path))
            return path;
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
    const PrivateFolder::Search search = PrivateFolder::find();
    if (!search.folder) {
        problem = whyNoFolder(search.unfit);
        return {};
    }
    const QString path = *search.folder + QLatin1Char('/') + name;
    return fits(path) ? path : shortSocketPath(path, name, problem);
#else
    Q_UNUSED(problem);
    return name;
#endif
}

std::optional<uint> peerUser(qintptr descriptor) {
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return std::nullopt;
    return credentials.uid;
#else
    Q_UNUSED(descriptor);
    return std::nullopt;
#endif
}

bool ownUser(const std::optional<uint>& user) {
#ifdef Q_OS_LINUX
    return user && *user == ::geteuid();
#else
    Q_UNUSED(user);
    return true; // the socket's folder is the only guard here
#endif
}

} // namespace PanelSocket
