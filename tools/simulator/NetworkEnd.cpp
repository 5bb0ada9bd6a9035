// SPDX-License-Identifier: MIT
#include "NetworkEnd.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

NetworkEnd::NetworkEnd(Receiver receiver, QObject* parent)
    : QObject(parent), m_receiver(std::move(receiver)), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &NetworkEnd::onNewConnection);
}

QString NetworkEnd::listen(const QString& where) {
    const qsizetype colon = where.lastIndexOf(u':');
    QString host = colon < 0 ? QStringLiteral("127.0.0.1") : where.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool isNumber = false;
    const uint port = where.mid(colon + 1).toUInt(&isNumber);
    const QHostAddress address(host);
    if (!isNumber || port < 1 || port > 65535 || address.isNull())
        return QStringLiteral("--listen %1: give [HOST:]PORT, HOST an IP address").arg(where);
    if (!m_server->listen(address, static_cast<quint16>(port)))
        return QStringLiteral("--listen %1: %2").arg(where, m_server->errorString());
    return {};
}

QString NetworkEnd::address() const {
    const QHostAddress host = m_server->serverAddress();
    const QString text = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                             : host.toString();
    return text + QLatin1Char(':') + QString::number(m_server->serverPort());
}

void NetworkEnd::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_client) {
            socket->write("Port already in use\r\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        m_client = socket;
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { m_receiver(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_client == socket)
                m_client = nullptr;
            socket->deleteLater();
        });
    }
}
