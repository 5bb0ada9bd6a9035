// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

#include <QString>

// Why a device server's network port did not open, in words for the operator, from the facts
// the line found (Outcome::ServerFacts).
struct ServerFailure {
    // "the device server at 192.0.2.1 port 3001 refused the connection", without a full stop.
    QString cause;
    // The cause with what to do, and Qt's reason on a second line where it says more.
    QString text;
};

// A text meant as a network port that is none, with the label of its host that DNS would not take
// where that is why.
ServerFailure notAnAddress(const QString& text);

// device: the port's text as opened ("tcp://studio:3001").
ServerFailure explainServerFailure(const Outcome& failed, const QString& device);
