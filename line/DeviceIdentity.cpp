// SPDX-License-Identifier: MIT
#include "DeviceIdentity.h"

#include "SerialHardware.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_UNIX
std::optional<quint64> characterDevice(const struct stat& info) {
    if (!S_ISCHR(info.st_mode))
        return std::nullopt;
    return static_cast<quint64>(info.st_rdev);
}
#endif

// Where the system says an open descriptor's file lies; empty where it does not say.
QString pathOfOpen([[maybe_unused]] qintptr handle) {
#ifdef Q_OS_LINUX
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(handle)).symLinkTarget();
#else
    return {};
#endif
}

} // namespace

std::optional<DeviceIdentity> DeviceIdentity::ofPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    DeviceIdentity identity{canonical, std::nullopt};
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(canonical).constData(), &info) != 0)
        return std::nullopt;
    identity.deviceNumber = characterDevice(info);
#endif
    return identity;
}

int DeviceIdentity::whyNothing(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? 0 : errno;
#else
    return QFileInfo::exists(path) ? 0 : ENOENT;
#endif
}

std::optional<DeviceIdentity> DeviceIdentity::ofOpen(qintptr handle) {
    if (handle < 0)
        return std::nullopt;
    DeviceIdentity identity{pathOfOpen(handle), std::nullopt};
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0)
        return std::nullopt;
    identity.deviceNumber = characterDevice(info);
#endif
    return identity;
}

bool DeviceIdentity::sameDevice(const DeviceIdentity& other) const {
    if (deviceNumber && other.deviceNumber)
        return *deviceNumber == *other.deviceNumber;
    return !canonicalPath.isEmpty() && canonicalPath == other.canonicalPath;
}

bool isPseudoTerminal(const QString& devicePath) {
    return devicePath.startsWith(QLatin1String("/dev/pts/"));
}

QString resolvedDevicePath(const QString& name) {
    if (name.isEmpty())
        return {};
    const QFileInfo info(SerialHardware::systemLocation(name));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
