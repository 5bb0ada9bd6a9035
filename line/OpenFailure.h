// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

#include <QSerialPort>
#include <QString>

// Why a serial device did not open, in words for the operator.
struct OpenFailure {
    // "it is in use by another program (vx731k-panel, PID 4711)", without a full stop.
    QString cause;
    // What to do now: "Close that program, or choose another port."; empty where there are no
    // plain words for the cause.
    QString remedy;
    // What comes before choosing the port again: "Close that program, then".
    QString beforeRetry;
    // Qt's reason where it says more than the plain words, or empty.
    QString technical;
};

// The kind of a failed open from what Qt reports: NoSuchDevice, Busy, PermissionDenied,
// NotSerial or CannotOpen.
Outcome::Kind openFailureKind(QSerialPort::SerialPortError error, const QString& qtReason,
                              const QString& device);

// settingsFile is empty for a device given by its path, which no [Ports] line names.
OpenFailure classifyOpenFailure(Outcome::Kind kind, const QString& qtReason, const QString& device,
                                const QString& settingsFile);

// The cause with what to do; Qt's own reason follows on a second line where it says something
// else.
QString explainOpenFailure(Outcome::Kind kind, const QString& qtReason, const QString& device,
                           const QString& settingsFile);
QString explainOpenFailure(QSerialPort::SerialPortError error, const QString& qtReason,
                           const QString& device, const QString& settingsFile);

// Whether an error a serial device reports only says that it cannot take more bytes yet.
bool onlyFull(const QString& qtReason);

// "vx731k-panel, PID 4711" for the program whose lock file holds the device, or empty.
QString lockHolder(const QString& device);
