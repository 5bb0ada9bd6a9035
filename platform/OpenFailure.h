// SPDX-License-Identifier: MIT
#pragma once

#include <QSerialPort>
#include <QString>

// Why a serial device did not open, in words for the operator, with what to do; Qt's own reason
// follows on a second line where it says something else.
QString explainOpenFailure(QSerialPort::SerialPortError error, const QString& qtReason,
                           const QString& device, const QString& settingsFile);

// "vx731k-panel, PID 4711" for the program whose lock file holds the device, or empty.
QString lockHolder(const QString& device);
