// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One way to carry the unit's line at 19200 8N1 with raw bytes: a serial device or a device
// server's network port. Nothing here waits: an open that takes time ends with opened(), bytes
// the system cannot take yet follow as it takes them, and a loss between accesses is told with
// failed(). Failures carry their kind; their texts name the device where it helps and leave the
// port's name and the operator's way back to the caller.
class LineTransport : public QObject {
    Q_OBJECT

public:
    // The transport for a device path or a network address (tcp://, rfc2217://); opener is the
    // program that a device server's lock names as its holder (a serial device's holder is
    // named by what the kernel says it runs).
    static LineTransport* forDevice(const QString& device, const QString& opener, QObject* parent);

    using QObject::QObject;

    // Starts to open the device; opened() tells how it went, before open() returns where the
    // system answers at once. Refused: the line opened but could not be set up (the reason), and
    // stays open unless the device went with it. Any other kind: the line is closed.
    virtual void open(const QString& device) = 0;
    virtual bool isOpen() const = 0;
    // Whether the open line reaches the device a name means: a serial device by the device it
    // opened, whatever the name reaches now; a device server by its connection's peer, for a
    // network port whose host is a literal address.
    virtual bool reaches(const QString& device) const = 0;
    // Hands the bytes to the system in one write; what it does not take yet waits here and
    // follows as it takes more. Refused: the line did not take them (a sentence why) and stays
    // open. DeviceLost: the line had gone or went with the write (the reason) and is closed;
    // nothing of the bytes is sent.
    virtual Outcome write(const QByteArray& bytes) = 0;
    // Bytes written that still wait here for the system to take them.
    virtual qint64 bytesWaiting() const = 0;
    // Bytes the system holds for the line that have not left it at the line's pace, where the
    // system tells (a UART's output queue); -1 where it does not. The queue paces on these.
    virtual qint64 bytesInSystem() const = 0;
    // Bytes the system took that the far end's system has not acknowledged yet, beyond
    // bytesInSystem (a socket's, SIOCOUTQ); 0 where nothing acknowledges. A drain waits for them,
    // the pace does not: on a real network that would hold one frame per round trip.
    virtual qint64 bytesUnacknowledged() const { return 0; }
    // Tells through failed() a loss the system knows of that nothing has told yet.
    virtual void lookForLoss() {}
    // Whether the system knows the open line to have gone, whether or not it was told: a look at
    // the descriptor that reads nothing.
    virtual bool knownGone() const = 0;
    // Closes at once; what still waits here is dropped.
    virtual void close() = 0;
    // What was received, at most `most` bytes when that is above 0. Refused: the reason, the
    // line closed if the device went with it.
    virtual Outcome read(QByteArray& received, qint64 most) = 0;
    // Whether a lost line is the same line when its device comes back: a device server's port
    // may belong to another client by then.
    virtual bool staysOursWhenLost() const = 0;
    // Whether the last bytes written must have had their time on the wire before a close: a
    // device server may drop what it has not yet passed to the line when its client goes.
    virtual bool closeWaitsForTheWire() const = 0;
    // Where the open landed: the canonical path of the device the line holds, which a link
    // re-pointed later does not change; empty for a network port or a line that is not open.
    virtual QString openedPath() const { return {}; }

signals:
    void opened(const Outcome& outcome);
    // The system took some of the bytes that waited.
    void bytesTaken();
    // The line went between accesses and is closed now; unsent counts the bytes that went with
    // it, as far as this end knows.
    void failed(const QString& reason, qint64 unsent);
};
