// SPDX-License-Identifier: MIT
#pragma once

#include "LineTransport.h"
#include "NetworkPort.h"

// The line through a device server's network port.
class NetworkTransport : public LineTransport {
    Q_OBJECT

public:
    explicit NetworkTransport(QObject* parent = nullptr);

    Outcome open(const QString& device) override;
    bool isOpen() const override { return m_port.isOpen(); }
    Outcome write(const QByteArray& bytes) override;
    qint64 bytesQueued() const override { return m_port.bytesToWrite(); }
    Outcome drain(int waitMs) override;
    Outcome close(int drainMs) override;
    Outcome read(QByteArray& received, qint64 most) override;
    bool staysOursWhenLost() const override { return false; }

private:
    NetworkPort m_port;
    QString m_address;
};
