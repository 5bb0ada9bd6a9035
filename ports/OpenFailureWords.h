// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "line/DeviceLock.h"

#include <QString>
#include <optional>

// Why a serial device did not open, in words for the operator, the panel's and the sender's
// alike.
struct OpenFailure {
    // "it is in use by vx731k-panel (process 4711)", without a full stop.
    QString cause;
    // What to do now: "Close that program, or choose another port."; empty where there are no
    // plain words for the cause.
    QString remedy;
    // What comes before choosing the port again: "Close that program, then".
    QString beforeRetry;
    // Qt's reason where it says more than the plain words, or empty.
    QString technical;
};

// settingsFile is empty for a device given by its path, which no [Ports] line names; holder is
// the process that holds a Busy device, where the kernel tells it and what it runs.
OpenFailure classifyOpenFailure(Outcome::Kind kind, const QString& qtReason, const QString& device,
                                const QString& settingsFile,
                                const std::optional<DeviceLock::Holder>& holder = {});

// The cause with what to do; Qt's own reason follows on a second line where it says something
// else.
QString explainOpenFailure(Outcome::Kind kind, const QString& qtReason, const QString& device,
                           const QString& settingsFile,
                           const std::optional<DeviceLock::Holder>& holder = {});

// The holder that an open's failure names.
std::optional<DeviceLock::Holder> holderOf(const Outcome& failed);

namespace SerialDevices {

// "Serial devices here: ..." with at most six of them and a count of the rest, and for a port
// number from 1 the [Ports] line that reaches the first; or that there are none. Port number 0
// stands for a device given by its path, which no [Ports] line names.
QString summary(int portNumber, const QString& settingsFile);

} // namespace SerialDevices
