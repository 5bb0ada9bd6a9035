// SPDX-License-Identifier: MIT
#pragma once

#include "PortTarget.h"
#include "base/Outcome.h"

#include <QByteArray>
#include <QObject>

class LineTransport;

// The serial control: one port at a time, fixed at 19200 baud, 8 data bits, no parity, 1 stop bit
// and no flow control, with raw bytes in both directions. The port is a serial device or a
// network port of a device server; its users cannot tell which.
class SerialControl : public QObject {
    Q_OBJECT

public:
    explicit SerialControl(QObject* parent = nullptr);

    qint16 portNumber() const { return m_portNumber; }
    // The port the next opens reach, named by its number ("Com2 (/dev/ttyUSB0)"), with its
    // device as the caller found it. Open ports stay as they are.
    Outcome setPort(qint16 portNumber, PortTarget target);
    // A device that the next opens reach in place of the port, named by its path alone; empty
    // to reach the port again.
    Outcome setDevice(const QString& devicePath);
    // Where the operator chooses a port, as advice names it: the caption of that choice, quoted.
    void setChoiceCaption(const QString& caption) { m_choiceCaption = caption; }

    bool isOpen() const;
    Outcome open();
    // Closes the open port once its queued bytes have left.
    Outcome close();

    qint16 inputLength() const { return m_inputLength; }
    Outcome setInputLength(qint16 length);

    // Everything received so far (at most inputLength bytes when that is not 0); what it returns
    // leaves the receive buffer.
    Outcome read(QByteArray& received);

    // Queues the bytes in one write behind everything written before and pushes them towards
    // the device at once, without waiting for them to leave.
    Outcome write(const QByteArray& bytes);

    // Bytes written but not yet handed to the device; once a network port's connection is
    // lost, the bytes lost with it.
    qint64 bytesQueued() const;
    // Waits until the queued bytes have been handed to the device, for at most a second more
    // than their wire time takes twice over; the failure says how many were left.
    Outcome drain();

    // The device that the latest open reached or tried.
    QString devicePath() const { return m_device; }
    // "Com1 (/dev/ttyS0)", or the device alone when it was given directly.
    QString portLabel() const;

    // Whoever uses the control opens a lost serial device again by itself, and failures say so.
    void setRecoversLostDevices(bool recovers) { m_recovers = recovers; }

    // Why the latest open failed, in a few words ("there is no such device"); empty after an
    // open that did not fail.
    const QString& notOpenCause() const { return m_notOpenCause; }

    // True while an open, a close or a drain runs; they run the event loop for network ports.
    bool inProgress() const { return m_busy; }

signals:
    // The open port has gone: its device vanished or its connection dropped. The port is closed
    // by then; the failure itself is told as always.
    void lost();
    // A failure the port reports between accesses while written bytes were still queued.
    void failed(const QString& description);

private:
    Outcome openTarget();
    Outcome closePort();
    // The transport for the device, in place of the one before.
    void useTransportFor(const QString& device);
    // How long a drain waits for the bytes queued now.
    int drainLimitMs() const;
    void giveUp(const QString& reason, qint64 unsent);
    // The port lost, with the bytes that went with it.
    QString lossDescription(const QString& reason, qint64 unsent) const;
    // What the operator does about a port that went: choose it again, or wait.
    QString lossAdvice() const;
    QString describe(const QString& what) const;
    // The failure of an access, and the port given up when its device went with it.
    Outcome accessFailure(QString description);
    // What to do before the port can open, once it did not.
    QString retryAdvice() const;
    Outcome openFailed(Outcome::Kind kind, const QString& text, const QString& cause,
                       const QString& beforeRetry);

    // Never null; replaced only by an open, and deleted later: a wait may still be using it.
    LineTransport* m_transport = nullptr;
    PortTarget m_target;
    QString m_choiceCaption;
    QString m_device;
    QString m_fixedDevice;
    qint16 m_portNumber = 1;
    qint16 m_inputLength = 0;
    bool m_busy = false;
    bool m_recovers = false;
    // The device gone between accesses with nothing queued: told at the next access.
    QString m_pendingFailure;
    // Why the latest open failed and what comes before choosing the port again, for a write
    // while the port is not open.
    QString m_notOpenCause;
    QString m_beforeRetry;
};
