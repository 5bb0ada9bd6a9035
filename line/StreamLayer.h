// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// A protocol layered over a device server's TCP stream (Telnet with RFC 2217's set-up): what it
// sends as the connection is made, the data among the bytes that arrive and what it answers to
// the rest, the data it sends escaped, and when its set-up has decided the open. A raw port has
// no layer: the stream alone carries the line.
class StreamLayer {
public:
    virtual ~StreamLayer() = default;

    // Starts afresh for a new connection; the bytes to send first.
    virtual QByteArray start() = 0;
    // The data among the bytes received; what to answer the server is added to reply. settingUp:
    // the open waits for the set-up's answers.
    virtual QByteArray decode(QByteArrayView bytes, bool settingUp, QByteArray& reply) = 0;
    virtual QByteArray encode(const QByteArray& data) const = 0;
    // Whether the set-up has decided the open, and how: success, or a ServerUnavailable failure
    // with its facts.
    virtual std::optional<Outcome> decided() const = 0;
    // The open once the set-up's time is up: what it decided, or the answer it still waits for.
    virtual Outcome timedOut(int waitMs) const = 0;
};
