// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceLock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Who holds a serial device, by what the kernel says alone: the process that took the flock(2)
// on the device node (/proc/locks, which every user may read) where it has the device open
// still, else a process of this user's that has the device open (/proc/PID/fd), never what a
// file says. A holder is named with its user (the effective uid in /proc/PID/status, which every
// user may read): only a user who may open the device can hold it, so another user's holder is
// named truthfully by user whatever it calls itself. Its program is what it runs (/proc/PID/exe,
// readable for one's own processes and by root), or else the name it gives itself
// (/proc/PID/comm).
namespace DeviceHolder {

struct Found {
    bool lockHeld = false;                   // some process holds the device node's lock
    std::optional<qint64> pid;               // the holder's process, where one is known
    std::optional<DeviceLock::Holder> named; // with its user, where the kernel shows it
};

Found of(const QString& devicePath);

// The processes that hold an flock(2) on the file (st_dev, st_ino), from the text of
// /proc/locks (fs/locks.c lock_get_status: "1: FLOCK  ADVISORY  WRITE 4711 00:1a:5 0 EOF",
// the device's major and minor in hex, a waiter's line marked "->").
QList<qint64> flockHolders(const QByteArray& procLocks, quint64 fileDevice, quint64 inode);

// The program a process runs, as /proc/PID/exe names it; nothing where that cannot be read or
// is no plain program name.
std::optional<QString> programOf(qint64 pid);

// The effective uid on the "Uid:" line of a /proc/PID/status text (fs/proc/array.c task_state:
// "Uid:\treal\teffective\tsaved\tfs").
std::optional<uint> effectiveUid(const QByteArray& status);

} // namespace DeviceHolder
