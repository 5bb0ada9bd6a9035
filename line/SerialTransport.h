// SPDX-License-Identifier: MIT
#pragma once

#include "HangUpWatch.h"
#include "LineTransport.h"

#include <QSerialPort>

// The line through a serial device, refused where the device's name has no UART behind it.
class SerialTransport : public LineTransport {
    Q_OBJECT

public:
    explicit SerialTransport(QObject* parent = nullptr);

    void open(const QString& device) override;
    bool isOpen() const override { return m_port.isOpen(); }
    Outcome write(const QByteArray& bytes) override;
    qint64 bytesWaiting() const override { return m_port.bytesToWrite(); }
    qint64 bytesInSystem() const override;
    void close() override;
    Outcome read(QByteArray& received, qint64 most) override;
    bool staysOursWhenLost() const override { return true; }
    bool closeWaitsForTheWire() const override { return false; }
    QString openedPath() const override;

private:
    Outcome openDevice(const QString& device);
    void onPortError(QSerialPort::SerialPortError error);
    // The port given up between accesses, for the reason; told through failed.
    void giveUp(const QString& reason);
    // An error raised during the access, told in the text; the port is closed when the device
    // went with it.
    Outcome accessFailure(const QString& text);

    QSerialPort m_port;
    HangUpWatch m_hangUpWatch;
    bool m_inAccess = false;
    QString m_accessError;
    QSerialPort::SerialPortError m_accessErrorCode = QSerialPort::NoError;
    bool m_deviceLost = false;
};
