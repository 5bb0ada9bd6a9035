// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

// A folder that only this user can enter, where the panel's socket and this user's own locks go;
// every program of the user finds the same one without being told. In order:
// - XDG_RUNTIME_DIR, where it is this user's own folder of mode 0700 (the XDG rule; a folder
//   others may write is passed over, since another user could listen there);
// - /run/user/UID likewise, which pam_systemd makes for a user who is logged in, so a cron job
//   without XDG_RUNTIME_DIR finds the session's folder;
// - in the temporary folder, the first in name order of vx731k-panel-UID and
//   vx731k-panel-UID-*, of those that are this user's own folders of mode 0700; where none is,
//   vx731k-panel-UID is made, or where another user took that name first, a folder with a name
//   nobody can guess (mkdtemp). Nobody else can make a folder this user owns, so a name squatted
//   in the shared folder only ever moves the user to a folder of their own, which every later
//   program finds by the same look.
// Each folder is taken only as lstat finds it after any mkdir: a link is none.

namespace PrivateFolder {

// A place looked at that would not do, as the system found it.
struct Unfit {
    enum class Why {
        NotAFolder,     // a link, a file or another kind of node
        OthersOwn,      // another user's folder (owner)
        OthersMayEnter, // this user's, but its mode lets others in (mode)
        CannotMake,     // mkdir or mkdtemp failed (error)
    };
    QString path;
    Why why = Why::NotAFolder;
    uint owner = 0;
    uint mode = 0; // the permission bits
    int error = 0;
};

struct Search {
    std::optional<QString> folder;
    QList<Unfit> unfit; // in the order looked at
};

#ifdef Q_OS_UNIX
// Whether path is this user's own folder of mode 0700; why not, where it is there and is not.
// Nothing when there is nothing at path.
inline std::optional<Unfit> unfitness(const QString& path, bool& present) {
    struct stat info {};
    present = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    if (!present)
        return std::nullopt;
    Unfit unfit{path};
    if (!S_ISDIR(info.st_mode))
        return unfit;
    unfit.owner = info.st_uid;
    unfit.mode = info.st_mode & 07777;
    if (info.st_uid != ::geteuid()) {
        unfit.why = Unfit::Why::OthersOwn;
        return unfit;
    }
    if ((info.st_mode & 0777) != S_IRWXU) {
        unfit.why = Unfit::Why::OthersMayEnter;
        return unfit;
    }
    return std::nullopt;
}

inline bool fit(const QString& path, Search& search) {
    bool present = false;
    const std::optional<Unfit> unfit = unfitness(path, present);
    if (unfit)
        search.unfit << *unfit;
    if (!present || unfit)
        return false;
    search.folder = path;
    return true;
}

// TMPDIR as it is set, else /tmp: QDir::tempPath() would be empty for a TMPDIR not there.
inline QString temporaryFolder() {
    const QString set = qEnvironmentVariable("TMPDIR");
    return QDir::isAbsolutePath(set) ? QDir::cleanPath(set) : QStringLiteral("/tmp");
}

inline QString ownName() {
    return QStringLiteral("vx731k-panel-") + QString::number(::geteuid());
}

// The user's folder in the temporary folder temporary, made if none is there.
inline Search inTemporary(const QString& temporary) {
    Search search;
    const QString own = ownName();
    QStringList names =
        QDir(temporary).entryList({own, own + QStringLiteral("-*")},
                                  QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    for (const QString& name : names) {
        Search look;
        if (fit(temporary + u'/' + name, look))
            return look;
    }
    const QString fixed = temporary + u'/' + own;
    if (::mkdir(QFile::encodeName(fixed).constData(), S_IRWXU) == 0) {
        fit(fixed, search);
        return search;
    }
    if (errno != EEXIST) {
        search.unfit << Unfit{fixed, Unfit::Why::CannotMake, 0, 0, errno};
        return search;
    }
    // Taken by what the look passed over.
    bool present = false;
    if (const std::optional<Unfit> taken = unfitness(fixed, present))
        search.unfit << *taken;
    QByteArray pattern = QFile::encodeName(fixed + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) {
        search.unfit << Unfit{fixed + QStringLiteral("-XXXXXX"), Unfit::Why::CannotMake, 0, 0,
                              errno};
        return search;
    }
    fit(QFile::decodeName(pattern), search);
    return search;
}

// VX731K_RUNTIME_BASE names another folder in place of /run/user, for tests only.
inline Search find() {
    Search search;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QDir::isAbsolutePath(runtime) && fit(QDir::cleanPath(runtime), search))
        return search;
    const QString base = qEnvironmentVariable("VX731K_RUNTIME_BASE", QStringLiteral("/run/user"));
    if (fit(base + u'/' + QString::number(::geteuid()), search))
        return search;
    Search temporary = inTemporary(temporaryFolder());
    temporary.unfit = search.unfit + temporary.unfit;
    return temporary;
}
#else
inline Search find() {
    return {QDir::tempPath(), {}};
}
#endif

} // namespace PrivateFolder

// An absolute path of an existing folder owned by this user, mode 0700, that no other user can
// enter, made if needed; none when none can be had (PrivateFolder::find() tells why).
inline std::optional<QString> userPrivateFolder() {
    return PrivateFolder::find().folder;
}
