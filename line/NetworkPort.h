// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceLock.h"
#include "NetworkAddress.h"
#include "TelnetCodec.h"
#include "base/Outcome.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QHostInfo;
class QTcpSocket;

// A serial line carried over TCP by a device server: raw ("tcp://HOST:PORT"), where the line
// settings are the server's, or Telnet with RFC 2217 ("rfc2217://HOST:PORT"), where the open
// sets 19200 8N1 without flow control and checks the server's answers. Nothing waits: the
// look-up of a host name, the connection and the negotiation run on signals and end with
// opened(). Before it connects, the open takes the lock of our openers for each address the
// host stands for, and for the address it reached where that is another.
class NetworkPort : public QObject {
    Q_OBJECT

public:
    struct Address {
        bool telnet = false;
        QString host;
        quint16 port = 0;
    };
    // Whether the text is meant as a network port (it starts with tcp:// or rfc2217://).
    static bool namesNetworkPort(const QString& text);
    // The address, or a description of what is wrong with the text.
    static std::optional<Address> parse(const QString& text, QString* problem);

    // opener: the program named in the locks this port takes.
    explicit NetworkPort(QString opener, QObject* parent = nullptr);
    ~NetworkPort() override;

    // Starts to connect and, for RFC 2217, to set the line up; opened() tells how it went.
    void open(const QString& text);
    bool isOpen() const;
    // Whether the open connection's peer is the endpoint's address and port.
    bool reaches(const NetworkAddress::Endpoint& endpoint) const;
    // Fails, the port closed, when the server has closed the connection; the bytes are not sent.
    Outcome write(const QByteArray& bytes);
    // Bytes written that the socket has not yet handed to the system; once the connection is
    // lost, those it held then, until the next open.
    qint64 bytesWaiting() const;
    // Bytes the system took that the server's system has not acknowledged, as the system tells
    // now; as at the latest write where it cannot tell.
    qint64 bytesUnacknowledged() const;
    // Whether the server has ended the open connection, before the event loop has noticed.
    bool peerHungUp() const;
    // Drops the connection at once.
    void close();
    // The data received since the last call, Telnet commands taken out.
    QByteArray takeReceived(qint64 most);

signals:
    void opened(const Outcome& outcome);
    void bytesTaken();
    // The connection dropped or failed between accesses; the port is closed. unsent counts
    // the bytes written that the socket still held, and those the server had not acknowledged.
    void failed(const QString& reason, qint64 unsent);

private:
    // Greeting: a raw port's server has accepted; one that says no does so at once and closes.
    enum class Stage { Closed, LookingUp, Connecting, Greeting, Negotiating, Open };
    // What an open's negotiation learns; every open starts it afresh.
    struct Negotiation {
        // The value in effect that the server answered for each line setting, in their order.
        std::array<std::optional<QByteArray>, 5> answers;
        std::optional<Outcome> refusal;
        QSet<std::uint8_t> refused; // options declined once, never again

        // In place: assigning a fresh one makes g++ warn of the temporary's optional at -O2.
        void reset() {
            answers.fill(std::nullopt);
            refusal.reset();
            refused.clear();
        }
    };

    void onLookedUp(const QHostInfo& info);
    // Takes the lock of each address not locked yet; a failure where one is not free.
    std::optional<Outcome> lock(const QList<QHostAddress>& addresses);
    void connectToServer();
    void onConnected();
    void onReadyRead();
    void onSocketGone();
    void onWaitOver();
    void answer(const TelnetCodec::Command& command);
    void checkNegotiation();
    // Ends the open: the port is open, or closed again with the failure.
    void settle(const Outcome& outcome);
    Outcome connectionFailure() const;
    Outcome closedWhileSettingUp() const;
    Outcome negotiationOutcome() const;
    // Samples the bytes the server has not acknowledged, which a reset takes with it.
    void noteUnacknowledged();
    // Marks the connection lost; between accesses it is told at once.
    void lose(const QString& reason);
    QString closedReason() const;
    void discardSocket();

    const QString m_opener;
    std::vector<std::unique_ptr<DeviceLock>> m_locks;
    QStringList m_locked; // the lock files looked at, taken or not
    int m_lookUp = -1;    // the look-up of the host name under way
    QTcpSocket* m_socket = nullptr;
    // Sockets given up whose deletion is posted.
    QList<QPointer<QTcpSocket>> m_discarded;
    Stage m_stage = Stage::Closed;
    Address m_address;
    TelnetCodec m_codec;
    QByteArray m_received;
    QByteArray m_serverText; // what a refusing server says before it closes
    Negotiation m_negotiation;
    QTimer m_wait; // the connection's and the negotiation's time to answer
    bool m_written = false;
    qint64 m_unqueuedWrite = 0; // a write being handed over, not counted as waiting yet
    bool m_inAccess = false;
    QString m_lossReason;
    qint64 m_lostBytes = 0;
    qint64 m_unacknowledged = 0; // at the latest write or hand-over to the system
};
