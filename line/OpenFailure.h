// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

#include <QSerialPort>
#include <QString>

// The facts of a serial device that did not open, from what Qt reports.

// The kind of a failed open: NoSuchDevice, Busy, PermissionDenied, NotSerial or CannotOpen.
Outcome::Kind openFailureKind(QSerialPort::SerialPortError error, const QString& qtReason,
                              const QString& device);

// Whether an error a serial device reports only says that it cannot take more bytes yet.
bool onlyFull(const QString& qtReason);

// "vx731k-panel, PID 4711" for the program whose lock file holds the device, or empty.
QString lockHolder(const QString& device);

// Qt's phrase for a lock file it could not take says no more than "in use".
bool lockRefused(const QString& qtReason);
