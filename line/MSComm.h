// SPDX-License-Identifier: MIT
#pragma once

#include "NetworkPort.h"
#include "base/Outcome.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

// The serial control: one port at a time, fixed at 19200 baud, 8 data bits, no parity, 1 stop bit
// and no flow control, with raw bytes in both directions. The port is a serial device or a
// network port of a device server; its users cannot tell which.
class MSComm : public QObject {
    Q_OBJECT

public:
    // The application's settings name where port numbers are mapped to host devices.
    explicit MSComm(QString application, QObject* parent = nullptr);

    qint16 CommPort() const { return m_commPort; }
    Outcome setCommPort(qint16 portNumber);

    // A device that the next opens reach in place of the one CommPort maps to; empty to map
    // CommPort again.
    Outcome setDevice(const QString& devicePath);
    // A device that CommPort reaches at the next opens in place of its mapping, still named as
    // the port ("Com2 (/dev/ttyUSB0)"); empty to map CommPort again. Open ports stay as they are.
    void setPortDevice(const QString& devicePath) { m_portDevice = devicePath; }

    bool PortOpen() const;
    // Opens port CommPort, or closes the open port once its queued bytes have left.
    Outcome setPortOpen(bool open);

    qint16 InputLen() const { return m_inputLen; }
    Outcome setInputLen(qint16 length);

    // Everything received so far (at most InputLen bytes when that is not 0); what it returns
    // leaves the receive buffer.
    Outcome readInput(QByteArray& received);

    // Queues the bytes in one write behind everything written before and pushes them towards
    // the device at once, without waiting for them to leave.
    Outcome setOutput(const QByteArray& bytes);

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
    Outcome open();
    Outcome close();
    void onPortError(QSerialPort::SerialPortError error);
    void onNetworkFailed(const QString& reason, qint64 unsent);
    void giveUp(const QString& reason, qint64 unsent);
    // The port lost, with the bytes that went with it.
    QString lossDescription(const QString& reason, qint64 unsent) const;
    QString describe(const QString& what) const;
    Outcome takeCallFailure(const QString& what);
    // The failure of an access, and the port given up when its device went with it.
    Outcome accessFailure(QString description);
    // What to do before the port can open, once it did not.
    QString retryAdvice() const;
    Outcome openFailed(const QString& text, const QString& cause, const QString& beforeRetry);

    QString m_application;
    QSerialPort m_port;
    // The device server's connection when the device is a network port.
    NetworkPort m_network;
    bool m_onNetwork = false;
    QString m_device;
    QString m_fixedDevice;
    QString m_portDevice;
    qint16 m_commPort = 1;
    qint16 m_inputLen = 0;
    bool m_inAccess = false;
    QString m_accessError;
    QSerialPort::SerialPortError m_accessErrorCode = QSerialPort::NoError;
    bool m_deviceLost = false;
    bool m_busy = false;
    bool m_recovers = false;
    // The device gone between accesses with nothing queued: told at the next access.
    QString m_pendingFailure;
    // Why the latest open failed and what comes before choosing the port again, for a write
    // while the port is not open.
    QString m_notOpenCause;
    QString m_beforeRetry;
};
