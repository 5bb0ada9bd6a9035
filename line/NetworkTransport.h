// SPDX-License-Identifier: MIT
#pragma once

#include "LineTransport.h"
#include "TcpStream.h"
#include "TelnetLayer.h"

// The line through a device server's network port: the TCP stream alone for a raw port
// (tcp://), with the Telnet layer and RFC 2217's set-up over it for rfc2217://.
class NetworkTransport : public LineTransport {
    Q_OBJECT

public:
    // opener: the program named in the locks of the server's port.
    explicit NetworkTransport(QString opener, QObject* parent = nullptr);

    void open(const QString& device) override;
    bool isOpen() const override { return m_stream.isOpen(); }
    bool reaches(const QString& device) const override;
    Outcome write(const QByteArray& bytes) override;
    qint64 bytesWaiting() const override { return m_stream.bytesWaiting(); }
    // A socket's unacknowledged bytes say more of the network's delay than of the unit's line.
    qint64 bytesInSystem() const override { return -1; }
    qint64 bytesUnacknowledged() const override { return m_stream.bytesUnacknowledged(); }
    bool knownGone() const override { return m_stream.peerHungUp(); }
    void close() override { m_stream.close(); }
    Outcome read(QByteArray& received, qint64 most) override;
    bool staysOursWhenLost() const override { return false; }
    bool closeWaitsForTheWire() const override { return true; }

private:
    TelnetLayer m_telnet; // before the stream, which may use it until its end
    TcpStream m_stream;
};
