// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceLock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Who holds a serial device, by what the kernel says alone: the process that holds the flock(2)
// on the device node (/proc/locks, which every user may read), or where none does, a process of
// this user's that has the device open (/proc/PID/fd). A holder's program is the name of what it
// runs (/proc/PID/exe, readable for one's own processes and by root; for another user's, the
// task's name in /proc/PID/comm, its program's first 15 characters), never what a file says.
namespace DeviceHolder {

struct Found {
    bool lockHeld = false;                   // some process holds the device node's lock
    std::optional<qint64> pid;               // the holder's process, where one is known
    std::optional<DeviceLock::Holder> named; // with its program, where that can be checked
};

Found of(const QString& devicePath);

// The processes that hold an flock(2) on the file (st_dev, st_ino), from the text of
// /proc/locks (fs/locks.c lock_get_status: "1: FLOCK  ADVISORY  WRITE 4711 00:1a:5 0 EOF",
// the device's major and minor in hex, a waiter's line marked "->").
QList<qint64> flockHolders(const QByteArray& procLocks, quint64 fileDevice, quint64 inode);

// The program a process runs, as /proc/PID/exe names it, else /proc/PID/comm; nothing where
// neither can be read or it is no plain program name.
std::optional<QString> programOf(qint64 pid);

} // namespace DeviceHolder
