// SPDX-License-Identifier: MIT
#pragma once

#include "line/TelnetCodec.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A device server on 127.0.0.1 that behaves as the test needs, where a real one would not on
// demand: it answers RFC 2217 or refuses it, closes early, or stalls and resets. One client at a
// time; everything clients send is kept for the test to compare.
class FakeDeviceServer : public QObject {
    Q_OBJECT

public:
    enum class Behaviour {
        // ser2net's rfc2217 greeting with an extra DO TERMINAL-TYPE, then every COM-PORT
        // setting answered with its value; delayMs after it came, where one is given.
        AcceptRfc2217,
        // The same greeting without DO COM-PORT; WILL COM-PORT is answered with DONT COM-PORT.
        RefuseComPort,
        // Raw: reads, and closes only when told.
        Raw,
        // Raw: reads, and closes the connection delayMs after accepting it.
        CloseAfter,
        // Raw: never reads, with a receive buffer of a few kilobytes, and resets the connection
        // delayMs after accepting it.
        StallThenReset,
        // Raw: says what ser2net says to a second client of a port it serves, "Port already in
        // use", and closes (tst_network_ports checks ser2net itself).
        InUse,
    };
    static constexpr std::uint8_t terminalType = 0x18;

    explicit FakeDeviceServer(Behaviour behaviour, int delayMs = 0, QObject* parent = nullptr);

    // "tcp://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
    QString address() const;
    QByteArray received() const { return m_received; }
    // How much of received() had come when the last answers to settings went; -1 before.
    qsizetype receivedBeforeAnswers() const { return m_receivedBeforeAnswers; }
    bool hasClient() const { return m_client != nullptr; }
    // Sends to the connected client at once, without waiting for the event loop.
    void send(const QByteArray& bytes);
    // Closes the client's connection at once: an orderly close, before any event runs.
    void closeClient();

private:
    void onNewConnection();
    void onReadyRead();
    void answerSettings(const QByteArray& bytes);
    void sendAnswers();
    void resetClient();

    Behaviour m_behaviour;
    int m_delayMs;
    QTcpServer* m_server;
    QTcpSocket* m_client = nullptr;
    QByteArray m_received;
    QByteArray m_answers; // waiting for their delay
    qsizetype m_receivedBeforeAnswers = -1;
    TelnetCodec m_codec; // the client's commands, whatever the reads cut
};
