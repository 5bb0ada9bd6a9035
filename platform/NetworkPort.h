// SPDX-License-Identifier: MIT
#pragma once

#include "Outcome.h"
#include "TelnetCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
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
    Outcome write(const QByteArray& bytes);
    qint64 bytesToWrite() const;
    // Waits until the queued bytes are with the system, for at most waitMs.
    Outcome drain(int waitMs);
    void close();
    // The data received since the last call, Telnet commands taken out.
    QByteArray takeReceived(qint64 most);

signals:
    // The connection dropped or failed between accesses; the port is closed.
    void failed(const QString& reason, qint64 unsent);

private:
    Outcome connectTo(const Address& address);
    Outcome negotiate();
    void onReadyRead();
    void answer(const TelnetCodec::Command& command);
    void onDropped();
    bool waitFor(const std::function<bool()>& done, int waitMs);

    QTcpSocket* m_socket = nullptr;
    bool m_telnet = false;
    TelnetCodec m_codec;
    QByteArray m_received;
    QByteArray m_serverText; // what a refusing server says before it closes
    QList<TelnetCodec::Command> m_answers;
    QString m_refusal;
    QSet<std::uint8_t> m_refused; // options declined once, never again
    QElapsedTimer m_lastWrite;
    qint64 m_recentBytes = 0;
    bool m_opening = false;
    bool m_closing = false;
};
