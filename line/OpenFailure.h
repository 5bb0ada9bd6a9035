// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

#include <QSerialPort>
#include <QString>
#include <optional>

// The facts of a serial device that did not open, from what Qt reports.

// The kind of a failed open: NoSuchDevice, Busy, PermissionDenied, NotSerial or CannotOpen.
Outcome::Kind openFailureKind(QSerialPort::SerialPortError error, const QString& qtReason,
                              const QString& device);

// Whether an error a serial device reports only says that it cannot take more bytes yet.
bool onlyFull(const QString& qtReason);

// A lock file of QSerialPort's that keeps others off a device, and the process it names.
struct LockFile {
    QString path;
    QString program; // empty where the file does not say
    qint64 pid = 0;
    // Whether that process still runs; a file whose process has ended holds the device until
    // someone allowed to removes it (/run/lock is sticky).
    bool holderRuns = false;
};

// The lock file of the device, where there is one.
std::optional<LockFile> lockFileOf(const QString& device);

// Qt's phrase for a lock file it could not take says no more than "in use".
bool lockRefused(const QString& qtReason);
