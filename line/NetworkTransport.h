// SPDX-License-Identifier: MIT
#pragma once

#include "LineTransport.h"
#include "NetworkPort.h"

// The line through a device server's network port.
class NetworkTransport : public LineTransport {
    Q_OBJECT

public:
    // opener: the program named in the locks of the server's port.
    explicit NetworkTransport(QString opener, QObject* parent = nullptr);

    void open(const QString& device) override;
    bool isOpen() const override { return m_port.isOpen(); }
    bool reaches(const QString& device) const override;
    Outcome write(const QByteArray& bytes) override;
    qint64 bytesWaiting() const override { return m_port.bytesWaiting(); }
    // A socket's unacknowledged bytes say more of the network's delay than of the unit's line.
    qint64 bytesInSystem() const override { return -1; }
    qint64 bytesUnacknowledged() const override { return m_port.bytesUnacknowledged(); }
    bool knownGone() const override { return m_port.peerHungUp(); }
    void close() override { m_port.close(); }
    Outcome read(QByteArray& received, qint64 most) override;
    bool staysOursWhenLost() const override { return false; }
    bool closeWaitsForTheWire() const override { return true; }

private:
    void onOpened(const Outcome& outcome);

    NetworkPort m_port;
};
