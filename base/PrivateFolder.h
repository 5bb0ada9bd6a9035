// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// A folder of this user's that no other user can enter: where a file that only this user's
// programs may write lies (a lock of a device server's port, the panel's socket). Another user
// cannot make a file there first, hold it or name a false holder in it.

namespace PrivateFolderDetail {

inline bool isPrivate(const QByteArray& path) {
    struct stat info {};
    return !path.isEmpty() && path.startsWith('/') && ::lstat(path.constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace PrivateFolderDetail

// An absolute path of an existing folder owned by this user, mode 0700, that no other user can
// enter; nothing where none can be had.
inline std::optional<QString> userPrivateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const QByteArray fromEnvironment = runtime ? QByteArray(runtime) : QByteArray();
    if (PrivateFolderDetail::isPrivate(fromEnvironment))
        return QString::fromLocal8Bit(fromEnvironment);
    const QByteArray perUser = "/run/user/" + QByteArray::number(::geteuid());
    if (PrivateFolderDetail::isPrivate(perUser))
        return QString::fromLocal8Bit(perUser);
    return std::nullopt;
}
