// SPDX-License-Identifier: MIT
#pragma once

#include "TelnetCodec.h"
#include "base/Outcome.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QTcpSocket;

// A serial line carried over TCP by a device server: raw ("tcp://HOST:PORT"), where the line
// settings are the server's, or Telnet with RFC 2217 ("rfc2217://HOST:PORT"), where the open
// sets 19200 8N1 without flow control and checks the server's answers. Waits run the event loop
// (user input held back), so the window keeps painting.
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

    explicit NetworkPort(QObject* parent = nullptr);
    ~NetworkPort() override;

    Outcome open(const QString& text);
    bool isOpen() const;
    // Fails, the port closed, when the server has closed the connection; the bytes are not sent.
    Outcome write(const QByteArray& bytes);
    // Bytes written but not yet with the system; once the connection is lost, the bytes written
    // that it took with it, until the next open.
    qint64 bytesToWrite() const;
    // Waits until the queued bytes are with the system, for at most waitMs.
    Outcome drain(int waitMs);
    // Closes once the bytes written have had their time on the wire, and at least the last
    // write its time; fails when the connection is lost meanwhile or was lost untold.
    Outcome close();
    // The data received since the last call, Telnet commands taken out.
    QByteArray takeReceived(qint64 most);

signals:
    // The connection dropped or failed between accesses; the port is closed.
    void failed(const QString& reason, qint64 unsent);

private:
    // What an open's negotiation learns; every open starts it afresh.
    struct Negotiation {
        // The value in effect that the server answered for each line setting, in their order.
        std::array<std::optional<QByteArray>, 5> answers;
        QString refusal;
        QSet<std::uint8_t> refused; // options declined once, never again
    };

    Outcome connectTo(const Address& address);
    Outcome negotiate();
    void onReadyRead();
    void answer(const TelnetCodec::Command& command);
    void onDropped();
    // Marks the connection lost; between accesses it is told at once.
    void lose(const QString& reason);
    // The lost connection's failure, for the access that finds it.
    Outcome lost();
    QString closedReason() const;
    // Bytes written whose time on the wire at 19200 baud has not yet passed.
    qint64 bytesOnTheWire() const;
    qint64 wireTimeLeftUs() const;
    void discardSocket();
    bool waitFor(const std::function<bool()>& done, int waitMs);

    // Deleted only by open, close and the destructor, never by a handler: a wait may be using it.
    QTcpSocket* m_socket = nullptr;
    bool m_telnet = false;
    TelnetCodec m_codec;
    QByteArray m_received;
    QByteArray m_serverText; // what a refusing server says before it closes
    Negotiation m_negotiation;
    QElapsedTimer m_clock;
    qint64 m_lineFreeAtUs = 0; // when the bytes written so far would all have left
    qint64 m_lastWriteBytes = 0;
    qint64 m_unqueuedWrite = 0; // a write being handed over, not counted as queued yet
    int m_accesses = 0;
    bool m_opening = false;
    bool m_closing = false;
    QString m_lossReason;
    qint64 m_lostBytes = 0;
    bool m_lossTold = false;
};
