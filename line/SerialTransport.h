// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceIdentity.h"
#include "DeviceLock.h"
#include "HangUpWatch.h"
#include "LineTransport.h"

#include <QSerialPort>
#include <optional>

// The line through a serial device, refused where the device's name has no UART behind it. The
// device is opened by the path its name resolves to, under the lock of its identity, which names
// the opener; the kernel's exclusive hold is set again before each write where another program
// cleared it.
class SerialTransport : public LineTransport {
    Q_OBJECT

public:
    explicit SerialTransport(QString opener, QObject* parent = nullptr);

    void open(const QString& device) override;
    bool isOpen() const override { return m_port.isOpen(); }
    bool reaches(const QString& device) const override;
    Outcome write(const QByteArray& bytes) override;
    qint64 bytesWaiting() const override { return m_port.bytesToWrite(); }
    qint64 bytesInSystem() const override;
    void lookForLoss() override { m_hangUpWatch.look(); }
    bool knownGone() const override;
    void close() override;
    Outcome read(QByteArray& received, qint64 most) override;
    bool staysOursWhenLost() const override { return true; }
    bool closeWaitsForTheWire() const override { return false; }
    QString openedPath() const override;

private:
    Outcome openDevice(const QString& device);
    // The port closed and the device's lock let go.
    void closePort();
    void onPortError(QSerialPort::SerialPortError error);
    // The port given up between accesses, for the reason; told through failed.
    void giveUp(const QString& reason);
    // An error raised during the access, told in the text; the port is closed when the device
    // went with it.
    Outcome accessFailure(const QString& text);

    QString m_opener;
    DeviceLock m_lock;
    // The device as it was opened, while it is open.
    std::optional<DeviceIdentity> m_opened;
    QSerialPort m_port;
    HangUpWatch m_hangUpWatch;
    bool m_inAccess = false;
    QString m_accessError;
    QSerialPort::SerialPortError m_accessErrorCode = QSerialPort::NoError;
    bool m_deviceLost = false;
};
