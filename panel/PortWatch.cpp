// SPDX-License-Identifier: MIT
#include "PortWatch.h"

#include "line/SerialControl.h"
#include "line/NetworkPort.h"
#include "line/SerialHardware.h"

#include <QFileInfo>
#include <QTcpSocket>

namespace {
constexpr int lookEveryMs = 1000;
constexpr qint64 networkTryEveryMs = 5000;
// A device that has just appeared may need a moment for its permissions.
constexpr int triesWhilePresent = 3;
} // namespace

PortWatch::PortWatch(const SerialControl& line, std::function<QString()> device,
                     std::function<bool()> reopen, QObject* parent)
    : QObject(parent), m_line(line), m_device(std::move(device)), m_reopen(std::move(reopen)) {
    connect(&m_timer, &QTimer::timeout, this, &PortWatch::look);
    m_timer.start(lookEveryMs);
}

PortWatch::~PortWatch() {
    dropProbe();
}

void PortWatch::pause() {
    m_paused = true;
    m_serverAnswered = false;
    dropProbe();
}

void PortWatch::resume() {
    m_paused = false;
}

void PortWatch::look() {
    // An open or close under way runs the event loop; this must not start another inside it.
    if (m_paused || m_line.inProgress())
        return;
    const QString device = m_line.isOpen() ? QString() : m_device();
    if (device != m_watched) {
        m_watched = device;
        m_triesWhilePresent = 0;
        m_sinceNetworkTry.invalidate();
        m_serverAnswered = false;
        m_mayReopenServer = true;
        dropProbe();
    }
    if (!device.isEmpty()) {
        if (NetworkPort::namesNetworkPort(device))
            lookAtNetworkAddress(device);
        else
            lookAtSerialDevice(device);
    }
    emit looked();
}

void PortWatch::lookAtSerialDevice(const QString& device) {
    if (!QFileInfo::exists(SerialHardware::systemLocation(device))) {
        m_triesWhilePresent = 0;
        return;
    }
    if (m_triesWhilePresent >= triesWhilePresent)
        return;
    ++m_triesWhilePresent;
    if (m_reopen())
        m_triesWhilePresent = 0;
}

void PortWatch::lookAtNetworkAddress(const QString& address) {
    if (m_serverAnswered) {
        // The probe has gone by now, so a server that serves one client at a time takes this.
        // A server that answers and still does not open waits until it has been away: each try
        // may hold the operator's input for the negotiation's wait.
        m_serverAnswered = false;
        m_mayReopenServer = m_reopen();
        return;
    }
    if (m_probe || (m_sinceNetworkTry.isValid() && m_sinceNetworkTry.elapsed() < networkTryEveryMs))
        return;
    const std::optional<NetworkPort::Address> parsed = NetworkPort::parse(address, nullptr);
    if (!parsed)
        return;
    m_sinceNetworkTry.start();
    m_probe = new QTcpSocket(this);
    connect(m_probe, &QTcpSocket::connected, this, [this] {
        m_serverAnswered = m_mayReopenServer;
        m_probe->disconnectFromHost();
    });
    connect(m_probe, &QTcpSocket::disconnected, this, [this] { dropProbe(); });
    connect(m_probe, &QTcpSocket::errorOccurred, this, [this] {
        if (m_probe && m_probe->state() != QAbstractSocket::ConnectedState)
            m_mayReopenServer = true;
        dropProbe();
    });
    m_probe->connectToHost(parsed->host, parsed->port);
}

void PortWatch::dropProbe() {
    if (!m_probe)
        return;
    QTcpSocket* probe = m_probe;
    m_probe = nullptr;
    probe->disconnect(this);
    probe->abort();
    probe->deleteLater();
}
