// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

// The unit's end served as a raw TCP device server, as ser2net's tcp accepter gives it: one
// client at a time, whose bytes are the line's; a second is told "Port already in use".
class NetworkEnd : public QObject {
    Q_OBJECT

public:
    using Receiver = std::function<void(const QByteArray& bytes)>;
    NetworkEnd(Receiver receiver, QObject* parent = nullptr);

    // "[HOST:]PORT", loopback when no host is given; empty on success, else why not.
    QString listen(const QString& where);
    QString address() const;

private:
    void onNewConnection();

    Receiver m_receiver;
    QTcpServer* m_server;
    QTcpSocket* m_client = nullptr;
};
