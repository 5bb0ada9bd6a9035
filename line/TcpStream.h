// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceLock.h"
#include "NetworkAddress.h"
#include "base/Outcome.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

class QHostInfo;
class QTcpSocket;
class StreamLayer;

// A device server's TCP stream: the host's name looked up, the lock of our openers taken for each
// address the host stands for (and for the address reached, where that is another) before it
// connects, keepalive so that a vanished server shows in seconds, and the bytes the server's
// system has not acknowledged (SIOCOUTQ). Alone it is a raw port ("tcp://HOST:PORT"), whose
// server's line settings are its own: it is open once the server has not said no for a moment.
// With a layer (Telnet for "rfc2217://"), the layer's set-up decides the open. Nothing waits:
// the look-up, the connection and the set-up run on signals and end with opened().
class TcpStream : public QObject {
    Q_OBJECT

public:
    // The time a server has to answer the connection, and a layer's set-up.
    static constexpr int answerWaitMs = 3000;

    // opener: the program named in the locks this stream takes.
    explicit TcpStream(QString opener, QObject* parent = nullptr);
    ~TcpStream() override;

    // The layer the next opens carry, or none for a raw port; it must outlive the stream's use.
    void setLayer(StreamLayer* layer) { m_layer = layer; }
    // Starts to connect; opened() tells how it went.
    void open(const NetworkAddress::Address& address);
    bool isOpen() const;
    // Whether the open connection's peer is the endpoint's address and port.
    bool reaches(const NetworkAddress::Endpoint& endpoint) const;
    // Fails, the stream closed, when the server has closed the connection; the bytes are not
    // sent. The failure's description is the reason.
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
    // The data received since the last call, the layer's commands taken out.
    QByteArray takeReceived(qint64 most);

signals:
    // Success, or a failure: Busy for a lock another opener holds, else ServerUnavailable with
    // its facts.
    void opened(const Outcome& outcome);
    void bytesTaken();
    // The connection dropped or failed between accesses; the stream is closed. unsent counts
    // the bytes written that the socket still held, and those the server had not acknowledged.
    void failed(const QString& reason, qint64 unsent);

private:
    // Greeting: a raw port's server has accepted; one that says no does so at once and closes.
    // SettingUp: the layer's set-up runs.
    enum class Stage { Closed, LookingUp, Connecting, Greeting, SettingUp, Open };

    void onLookedUp(const QHostInfo& info);
    // Takes the lock of each address not locked yet; a failure where one is not free.
    std::optional<Outcome> lock(const QList<QHostAddress>& addresses);
    void connectToServer();
    void onConnected();
    void onReadyRead();
    void onSocketGone();
    void onWaitOver();
    // Ends the open: the stream is open, or closed again with the failure.
    void settle(const Outcome& outcome);
    // A ServerUnavailable failure with its facts; qtReason where Qt's says more.
    Outcome failure(Outcome::ServerFault fault, const QString& said = {},
                    const QString& qtReason = {}) const;
    Outcome connectionFailure() const;
    // The server's printable words.
    QString serverSaid() const;
    // Closed by the server, in use by another client where it says so in ser2net's words.
    Outcome closedByServer() const;
    // Samples the bytes the server has not acknowledged, which a reset takes with it.
    void noteUnacknowledged();
    // Marks the connection lost; between accesses it is told at once.
    void lose(const QString& reason);
    QString closedReason() const;
    void discardSocket();

    const QString m_opener;
    StreamLayer* m_layer = nullptr;
    std::vector<std::unique_ptr<DeviceLock>> m_locks;
    QStringList m_locked; // the lock files looked at, taken or not
    int m_lookUp = -1;    // the look-up of the host name under way
    QTcpSocket* m_socket = nullptr;
    // Sockets given up whose deletion is posted.
    QList<QPointer<QTcpSocket>> m_discarded;
    Stage m_stage = Stage::Closed;
    // Opens begun, so that a failure told late belongs to the open it ended.
    quint64 m_opens = 0;
    NetworkAddress::Address m_address;
    QByteArray m_hello; // the layer's first bytes for this open
    QByteArray m_received;
    QByteArray m_serverText; // what a refusing server says before it closes
    QTimer m_wait;           // the connection's, the greeting's and the set-up's time to answer
    bool m_written = false;
    qint64 m_unqueuedWrite = 0; // a write being handed over, not counted as waiting yet
    bool m_inAccess = false;
    QString m_lossReason;
    qint64 m_lostBytes = 0;
    qint64 m_unacknowledged = 0; // at the latest write or hand-over to the system
};
