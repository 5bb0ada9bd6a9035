// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QTcpSocket;

// Brings the chosen port back by itself once its device returns: a serial device when its name
// is there again, a network address when it takes a connection. It looks every second, tries a
// network address at most every five seconds, and never waits: a look at a device name is one
// stat, and a network address is first probed with a connection that runs by itself and is
// closed again before the port opens.
class PortWatch : public QObject {
    Q_OBJECT

public:
    // lineIsClosed says whether the line is closed and free, the only time to look; device gives
    // the device or address of the port the operator chose, empty when there is none; reopen
    // tries that port again without a word and tells its result whether it opened.
    using Reopen = std::function<void(std::function<void(bool opened)> result)>;
    PortWatch(std::function<bool()> lineIsClosed, std::function<QString()> device, Reopen reopen,
              QObject* parent = nullptr);
    ~PortWatch() override;

    // While paused, as when the operator is choosing a device, nothing is tried.
    void pause();
    void resume();

signals:
    // After every look, for whatever shows the port's state.
    void looked();

private:
    void look();
    void lookAtSerialDevice(const QString& device);
    void lookAtNetworkAddress(const QString& address);
    void dropProbe();
    // Tries the port once; then() gets whether it opened.
    void tryReopen(std::function<void(bool opened)> then);

    std::function<bool()> m_lineIsClosed;
    std::function<QString()> m_device;
    Reopen m_reopen;
    QTimer m_timer;
    bool m_paused = false;
    bool m_trying = false;
    QString m_watched;
    // Tries while the device's name is there; a device that is there and still does not open
    // waits until it goes and comes back.
    int m_triesWhilePresent = 0;
    QElapsedTimer m_sinceNetworkTry;
    QPointer<QTcpSocket> m_probe;
    // The probe reached the server; the port opens at the next look.
    bool m_serverAnswered = false;
    // False once the server answered and the port still did not open, until it is away again.
    bool m_mayReopenServer = true;
};
