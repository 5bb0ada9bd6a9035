// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceIdentity.h"
#include "HangUpWatch.h"
#include "LineTransport.h"
#include "TerminalPort.h"

#include <optional>

// The line through a serial device, refused where the device's name has no UART behind it. The
// device is opened by the path its name resolves to and locked on its own descriptor
// (TerminalPort); the kernel's exclusive hold is set again before each write where another
// program cleared it.
class SerialTransport : public LineTransport {
    Q_OBJECT

public:
    explicit SerialTransport(QObject* parent = nullptr);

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
    void onPortError(int error);
    // The port given up between accesses, for the reason; told through failed.
    void giveUp(const QString& reason);
    // A write that failed with the error: the device's loss where it went, closing the port,
    // else a refusal, with the system's reason.
    Outcome writeFailure(int error);

    // The device as it was opened, while it is open.
    std::optional<DeviceIdentity> m_opened;
    TerminalPort m_port;
    HangUpWatch m_hangUpWatch;
};
