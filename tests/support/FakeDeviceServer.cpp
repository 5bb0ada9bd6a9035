// SPDX-License-Identifier: MIT
#include "FakeDeviceServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// ser2net's greeting to an rfc2217 client (WILL SGA, DO SGA, WILL ECHO, DONT ECHO, DO BINARY,
// WILL BINARY, DO COM-PORT), with DO TERMINAL-TYPE, which a client must decline, before it.
QByteArray greeting(bool comPort) {
    return hex("FFFD18FFFB03FFFD03FFFB01FFFE01FFFD00FFFB00") +
           (comPort ? hex("FFFD2C") : QByteArray());
}

// A listening socket whose accepted connections get a small receive buffer, so that a client's
// bytes queue up on its side once this side stops reading.
int smallBufferListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0)
        qFatal("cannot listen on 127.0.0.1");
    return fd;
}

} // namespace

FakeDeviceServer::FakeDeviceServer(Behaviour behaviour, int delayMs, QObject* parent)
    : QObject(parent), m_behaviour(behaviour), m_delayMs(delayMs), m_server(new QTcpServer(this)) {
    const bool listening = behaviour == Behaviour::StallThenReset
                               ? m_server->setSocketDescriptor(smallBufferListener())
                               : m_server->listen(QHostAddress::LocalHost, 0);
    if (!listening)
        qFatal("the fake device server cannot listen");
    connect(m_server, &QTcpServer::newConnection, this, &FakeDeviceServer::onNewConnection);
}

QString FakeDeviceServer::address() const {
    const bool telnet =
        m_behaviour == Behaviour::AcceptRfc2217 || m_behaviour == Behaviour::RefuseComPort;
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(telnet ? QStringLiteral("rfc2217") : QStringLiteral("tcp"),
             QString::number(m_server->serverPort()));
}

void FakeDeviceServer::send(const QByteArray& bytes) {
    if (!m_client)
        return;
    m_client->write(bytes);
    m_client->flush();
}

void FakeDeviceServer::closeClient() {
    if (!m_client)
        return;
    m_client->flush();
    ::shutdown(static_cast<int>(m_client->socketDescriptor()), SHUT_RDWR);
    m_client->disconnectFromHost();
}

void FakeDeviceServer::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_client) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        m_codec = TelnetCodec();
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_client == socket)
                m_client = nullptr;
            socket->deleteLater();
        });
        switch (m_behaviour) {
        case Behaviour::AcceptRfc2217:
        case Behaviour::RefuseComPort:
            connect(socket, &QTcpSocket::readyRead, this, &FakeDeviceServer::onReadyRead);
            send(greeting(m_behaviour == Behaviour::AcceptRfc2217));
            break;
        case Behaviour::Raw:
            connect(socket, &QTcpSocket::readyRead, this, &FakeDeviceServer::onReadyRead);
            break;
        case Behaviour::CloseAfter:
            connect(socket, &QTcpSocket::readyRead, this, &FakeDeviceServer::onReadyRead);
            QTimer::singleShot(m_delayMs, this, &FakeDeviceServer::closeClient);
            break;
        case Behaviour::InUse:
            send(QByteArrayLiteral("Port already in use\r\n"));
            closeClient();
            break;
        case Behaviour::StallThenReset:
            socket->setReadBufferSize(1);
            QTimer::singleShot(m_delayMs, this, &FakeDeviceServer::resetClient);
            break;
        }
    }
}

void FakeDeviceServer::onReadyRead() {
    const QByteArray bytes = m_client->readAll();
    m_received += bytes;
    if (m_behaviour == Behaviour::AcceptRfc2217 || m_behaviour == Behaviour::RefuseComPort)
        answerSettings(bytes);
}

void FakeDeviceServer::answerSettings(const QByteArray& bytes) {
    using C = TelnetCodec;
    m_codec.decode(bytes);
    for (const C::Command& command : m_codec.takeCommands()) {
        if (m_behaviour == Behaviour::RefuseComPort) {
            if (command.verb == C::will && command.option == C::comPort)
                send(C::option(C::dont, C::comPort));
            continue;
        }
        if (command.verb == C::sb && command.option == C::comPort && !command.data.isEmpty())
            m_answers +=
                C::subnegotiation(C::comPort, char(command.data.at(0) + 100) + command.data.mid(1));
    }
    if (m_answers.isEmpty())
        return;
    if (m_delayMs == 0)
        sendAnswers();
    else
        QTimer::singleShot(m_delayMs, this, &FakeDeviceServer::sendAnswers);
}

void FakeDeviceServer::sendAnswers() {
    if (m_answers.isEmpty())
        return;
    m_receivedBeforeAnswers = m_received.size();
    send(std::exchange(m_answers, {}));
}

void FakeDeviceServer::resetClient() {
    if (!m_client)
        return;
    const linger immediately{1, 0};
    ::setsockopt(static_cast<int>(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                 &immediately, sizeof immediately);
    m_client->abort();
}
