// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QLocalSocket;
class QSocketNotifier;

// The panel's listening socket, with its connections taken by hand. QLocalServer closes itself
// and removes its socket file at the first accept(2) that fails (qlocalserver_unix.cpp,
// _q_onNewConnection, in Qt 6.4 and 6.8 alike), so a single connection past the open-files limit
// would cut every later sender off. Here a failure that passes (the limit, a short of memory, a
// connection aborted) leaves the socket listening, and any other listens again at the same path.
// Only this user's programs are taken: the far end's user is checked at each connection.
class PanelListener : public QObject {
    Q_OBJECT

public:
    explicit PanelListener(QObject* parent = nullptr);
    ~PanelListener() override;

    // Listens at path, in place of a socket left there; 0, or the error number.
    int listen(const QString& path);

signals:
    // A connection of this user's; the socket is the listener's child.
    void accepted(QLocalSocket* socket);
    // Listening again after a failed accept failed (the error number): no sender reaches the
    // panel from now on.
    void stopped(int error);

private:
    void acceptAll();
    void take(int descriptor);
    void close();
    void keepReserve();

    QString m_path;
    int m_listening = -1;
    // A descriptor given up when the open-files limit is reached, so that the connection waiting
    // is taken and told why it is refused, and does not wake the loop again and again.
    int m_reserve = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // After a failure that passes with time (the system out of files or memory), accepting waits.
    QTimer m_pause;
};
