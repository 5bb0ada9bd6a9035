// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

// The facts of a serial device that did not open, from what the system answered.

// The kind of a failed open(2) or set-up, by errno, as QSerialPort's getSystemError() sorts them
// (qserialport_unix.cpp: ENOENT and ENODEV DeviceNotFoundError; EACCES, EPERM and EBUSY
// PermissionError; ENOTTY and EINVAL UnsupportedOperationError) and the line has always told
// them: NoSuchDevice, Busy (EBUSY, the kernel's exclusive hold), PermissionDenied, NotSerial or
// CannotOpen. The reason is the system's, qt_error_string(error).
Outcome::Kind openFailureKind(int error);
