// SPDX-License-Identifier: MIT
#include "DeviceHolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// /proc/locks has one line per lock of the machine; more than this is not read.
constexpr qint64 longestLocks = 4 << 20;
// A program's name as a holder is told: no control characters, no spaces.
constexpr qsizetype longestProgram = 64;

QByteArray procLocks() {
    QFile file(QStringLiteral("/proc/locks"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(longestLocks);
}

bool ownProcess(const QString& processFolder) {
    struct stat info {};
    return ::stat(QFile::encodeName(processFolder).constData(), &info) == 0 &&
           (info.st_uid == ::geteuid() || ::geteuid() == 0);
}

// A process of this user's with the character device open: its descriptors' targets are
// looked at, which the kernel shows only to their owner (and root).
std::optional<qint64> ownOpener(dev_t device) {
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : processes) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        const QString folder = QStringLiteral("/proc/") + name;
        if (!number || pid <= 0 || !ownProcess(folder))
            continue;
        const QString descriptors = folder + QStringLiteral("/fd");
        for (const QString& fd : QDir(descriptors).entryList(QDir::Files | QDir::System)) {
            struct stat target {};
            if (::stat(QFile::encodeName(descriptors + u'/' + fd).constData(), &target) == 0 &&
                S_ISCHR(target.st_mode) && target.st_rdev == device)
                return pid;
        }
    }
    return std::nullopt;
}

} // namespace

namespace DeviceHolder {

QList<qint64> flockHolders(const QByteArray& procLocks, quint64 fileDevice, quint64 inode) {
    const QByteArray file = QByteArray::number(major(fileDevice), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(fileDevice), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(inode);
    QList<qint64> holders;
    for (const QByteArray& line : procLocks.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "N:" "FLOCK" "ADVISORY" "WRITE" pid dev:ino start end; a waiter has "->" after N:.
        if (fields.size() < 6 || fields.at(1) != "FLOCK")
            continue;
        bool number = false;
        const qint64 pid = fields.at(4).toLongLong(&number);
        if (number && fields.at(5) == file)
            holders.append(pid);
    }
    return holders;
}

std::optional<QString> programOf(qint64 pid) {
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9._+-]{1,%1}$").arg(longestProgram));
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    QString program = exe.section(u'/', -1);
    program.remove(QStringLiteral(" (deleted)"));
    // Another user's exe is closed to this one (ptrace's access check); the kernel's name for
    // the task, the start of its program's file name at exec, is open to every user.
    if (exe.isEmpty()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly))
            return std::nullopt;
        program = QString::fromUtf8(comm.read(longestProgram + 1)).trimmed();
    }
    if (!plain.match(program).hasMatch())
        return std::nullopt;
    return program;
}

Found of(const QString& devicePath) {
    struct stat node {};
    if (::stat(QFile::encodeName(devicePath).constData(), &node) != 0)
        return {};
    Found found;
    const QList<qint64> holders = flockHolders(procLocks(), node.st_dev, node.st_ino);
    found.lockHeld = !holders.isEmpty();
    // A holder in a PID namespace this one cannot see is shown as 0 or -1.
    if (found.lockHeld && holders.first() > 0)
        found.pid = holders.first();
    else if (!found.lockHeld && S_ISCHR(node.st_mode))
        found.pid = ownOpener(node.st_rdev);
    if (found.pid)
        if (const std::optional<QString> program = programOf(*found.pid))
            found.named = DeviceLock::Holder{*program, *found.pid};
    return found;
}

} // namespace DeviceHolder
