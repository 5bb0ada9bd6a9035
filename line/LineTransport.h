// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One way to carry the unit's line at 19200 8N1 with raw bytes: a serial device or a device
// server's network port. Failures carry their kind; their texts name the device where it helps
// and leave the port's name and the operator's way back to the caller.
class LineTransport : public QObject {
    Q_OBJECT

public:
    // The transport for a device path or a network address (tcp://, rfc2217://).
    static LineTransport* forDevice(const QString& device, QObject* parent);

    using QObject::QObject;

    // Refused: the line opened but could not be set up (the reason), and stays open unless the
    // device went with it. Any other kind: the line is closed; the text is its reason.
    virtual Outcome open(const QString& device) = 0;
    virtual bool isOpen() const = 0;
    // Queues the bytes in one write behind the earlier ones and pushes them on at once.
    // Refused: the line did not take them (a sentence why), and is closed if the device went
    // with it. DeviceLost: the line had gone (the reason); the bytes are not sent.
    virtual Outcome write(const QByteArray& bytes) = 0;
    // Bytes written but not yet handed to the device; once the line is lost, those lost with it.
    virtual qint64 bytesQueued() const = 0;
    // Waits at most waitMs for the queued bytes to be handed to the device. DeviceLost: the
    // line went meanwhile (the reason); Unsent: the bytes that stayed (a sentence).
    virtual Outcome drain(int waitMs) = 0;
    // Closes once the queued bytes have left, waiting for them at most drainMs, with the
    // failures of drain.
    virtual Outcome close(int drainMs) = 0;
    // What was received, at most `most` bytes when that is above 0. Refused: the reason, the
    // line closed if the device went with it.
    virtual Outcome read(QByteArray& received, qint64 most) = 0;
    // Whether a lost line is the same line when its device comes back: a device server's port
    // may belong to another client by then.
    virtual bool staysOursWhenLost() const = 0;

signals:
    // The line went between accesses and is closed now, with the bytes that went with it.
    void failed(const QString& reason, qint64 unsent);
};
