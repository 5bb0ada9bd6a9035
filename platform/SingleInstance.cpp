// SPDX-License-Identifier: MIT
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr int answerWaitMs = 2000;
const QByteArray raiseRequest = "raise\n";
} // namespace

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent) : QObject(parent) {
    const QString path = QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath());
    m_name =
        QStringLiteral("vx731k-panel-") +
        QString::fromLatin1(
            QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

bool SingleInstance::forwardedToRunning() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(answerWaitMs))
        return false;
    socket.write(raiseRequest);
    return socket.waitForBytesWritten(answerWaitMs);
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    // Only this user's programs may ask.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Nothing is taken from the socket but the one request it may carry.
                if (socket->read(raiseRequest.size()) == raiseRequest)
                    emit raiseRequested();
                socket->disconnectFromServer();
            });
        }
    });
    if (m_server->listen(m_name))
        return true;
    // A name left behind by a program that crashed: nobody answered on it above.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}
