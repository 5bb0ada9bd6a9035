// SPDX-License-Identifier: MIT
#include "DeviceHolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// /proc/locks has one line per lock of the machine; more than this is not read.
constexpr qint64 longestLocks = 4 << 20;
// A program's name as a holder is told: no control characters, no spaces.
constexpr qsizetype longestProgram = 64;
// /proc/PID/status is a few KiB; the Uid: line comes early.
constexpr qint64 longestStatus = 16 << 10;

bool plainName(const QString& name) {
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9._+-]{1,%1}$").arg(longestProgram));
    return plain.match(name).hasMatch();
}

QByteArray readProcFile(qint64 pid, const char* name, qint64 longest) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(longest);
}

// The name a process gives itself (the kernel's TASK_COMM_LEN: at most 15 bytes, its program's
// name cut short unless it set another).
std::optional<QString> commandOf(qint64 pid) {
    QByteArray text = readProcFile(pid, "comm", longestProgram + 1);
    if (text.endsWith('\n'))
        text.chop(1);
    const QString name = QString::fromUtf8(text);
    if (!plainName(name))
        return std::nullopt;
    return name;
}

QString userName(uint uid) {
    std::array<char, 1024> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

// The holder as the kernel shows it: its user, and its program where what it runs or calls
// itself can be read. A process whose user cannot be seen (gone, or /proc mounted hidepid) is
// named only by what it runs, which only its own user and root can read.
std::optional<DeviceLock::Holder> shownHolder(qint64 pid) {
    const std::optional<uint> uid =
        DeviceHolder::effectiveUid(readProcFile(pid, "status", longestStatus));
    const std::optional<QString> program = DeviceHolder::programOf(pid);
    if (!uid && !program)
        return std::nullopt;
    if (!uid)
        return DeviceLock::Holder{*program, pid, {}, {}};
    return DeviceLock::Holder{program ? *program : commandOf(pid).value_or(QString()), pid, uid,
                              userName(*uid)};
}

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

// Whether a process of this user's has the character device open: its descriptors' targets
// are looked at, which the kernel shows only to their owner (and root).
// Whether the process has the device open; nothing where its descriptors are not this user's to
// read (another user's process).
std::optional<bool> opens(qint64 pid, dev_t device) {
    const QString folder = QStringLiteral("/proc/") + QString::number(pid);
    if (!ownProcess(folder))
        return std::nullopt;
    const QString descriptors = folder + QStringLiteral("/fd");
    for (const QString& fd : QDir(descriptors).entryList(QDir::Files | QDir::System)) {
        struct stat target {};
        if (::stat(QFile::encodeName(descriptors + u'/' + fd).constData(), &target) == 0 &&
            S_ISCHR(target.st_mode) && target.st_rdev == device)
            return true;
    }
    return false;
}

std::optional<qint64> ownOpener(dev_t device) {
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : processes) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number && pid > 0 && opens(pid, device) == true)
            return pid;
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
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (exe.isEmpty())
        return std::nullopt;
    QString program = exe.section(u'/', -1);
    program.remove(QStringLiteral(" (deleted)"));
    if (!plainName(program))
        return std::nullopt;
    return program;
}

std::optional<uint> effectiveUid(const QByteArray& status) {
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool number = false;
        const uint uid = fields.size() >= 2 ? fields.at(1).toUInt(&number) : 0;
        if (number)
            return uid;
        return std::nullopt;
    }
    return std::nullopt;
}

Found of(const QString& devicePath) {
    struct stat node {};
    if (::stat(QFile::encodeName(devicePath).constData(), &node) != 0)
        return {};
    Found found;
    const QList<qint64> holders = flockHolders(procLocks(), node.st_dev, node.st_ino);
    found.lockHeld = !holders.isEmpty();
    // /proc/locks shows the process that took the lock, which holds it only while it has the
    // device open: the descriptor may have passed to a child and the taker's number to another
    // program since. Another user's descriptors cannot be looked at: its taker is named with
    // its user, the kernel's word. A holder in a PID namespace this one cannot see is shown as 0
    // or -1.
    if (S_ISCHR(node.st_mode)) {
        for (const qint64 pid : holders)
            if (pid > 0 && opens(pid, node.st_rdev) != false) {
                found.pid = pid;
                break;
            }
        if (!found.pid)
            found.pid = ownOpener(node.st_rdev);
    }
    if (found.pid)
        found.named = shownHolder(*found.pid);
    return found;
}

} // namespace DeviceHolder
