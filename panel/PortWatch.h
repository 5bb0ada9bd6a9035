// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class SerialControl;
class QTcpSocket;

// Brings the chosen port back by itself once its device returns: a serial device when its name
// is there again, a network address when it takes a connection. It looks every second, tries a
// network address at most every five seconds, and never waits: a look at a device name is one
// stat, and a network address is first probed with a connection that runs by itself and is
// closed again before the port opens.
class PortWatch : public QObject {
    Q_OBJECT

public:
    // device gives the device or address of the port the operator chose, empty when there is
    // none; reopen tries that port again without a word and says whether it opened.
    PortWatch(const SerialControl& line, std::function<QString()> device,
              std::function<bool()> reopen, QObject* parent = nullptr);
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

    const SerialControl& m_line;
    std::function<QString()> m_device;
    std::function<bool()> m_reopen;
    QTimer m_timer;
    bool m_paused = false;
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
