// SPDX-License-Identifier: MIT
#pragma once

#include "line/LineTransport.h"

// A serial device as SerialTransport meets a UART, for a test to say what the driver holds: the
// system takes each write whole (TerminalPort's bytesToWrite is 0 again), the driver's output
// queue holds what the test says (TIOCOUTQ, bytesInSystem), and a loss between accesses counts
// that queue's bytes as gone with the line (SerialTransport::giveUp).
class FakeTransport final : public LineTransport {
public:
    using LineTransport::LineTransport;

    void open(const QString& /*device*/) override {
        m_open = true;
        emit opened(Outcome::success());
    }
    bool isOpen() const override { return m_open; }
    bool reaches(const QString& /*device*/) const override { return m_open; }
    Outcome write(const QByteArray& bytes) override {
        if (!m_open)
            return Outcome::failure(Outcome::Kind::DeviceLost, QStringLiteral("gone"));
        m_written += bytes;
        return Outcome::success();
    }
    qint64 bytesWaiting() const override { return 0; }
    qint64 bytesInSystem() const override { return m_open ? m_inDriver : 0; }
    bool knownGone() const override { return !m_open || m_goneUntold; }
    void close() override { m_open = false; }
    Outcome read(QByteArray& received, qint64 /*most*/) override {
        received.clear();
        if (!m_goneUntold)
            return Outcome::success();
        // SerialTransport::read: an error of a device gone closes the port, Refused with the
        // system's reason; the driver's queue goes with the descriptor.
        m_open = false;
        m_inDriver = 0;
        return Outcome::failure(Outcome::Kind::Refused, QStringLiteral("gone"));
    }
    bool staysOursWhenLost() const override { return true; }
    bool closeWaitsForTheWire() const override { return false; }

    QByteArray written() const { return m_written; }
    // The driver's output queue holds so many bytes, and takes no more: a stalled line.
    void hold(qint64 inDriver) { m_inDriver = inDriver; }
    // The driver took bytes: the line is there now.
    void take() { emit bytesTaken(); }
    // The device goes between accesses with so many bytes in the driver's output queue.
    void lose(qint64 inDriver) {
        m_inDriver = inDriver;
        m_open = false;
        emit failed(QStringLiteral("gone"), inDriver);
    }

    // The device goes and nothing tells it: the next read finds it (a hang-up between looks).
    void goSilently() { m_goneUntold = true; }

private:
    bool m_open = false;
    bool m_goneUntold = false;
    qint64 m_inDriver = 0;
    QByteArray m_written;
};
