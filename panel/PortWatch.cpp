// SPDX-License-Identifier: MIT
#include "PortWatch.h"

#include "device/DeviceWords.h"
#include "line/NetworkPort.h"
#include "line/SerialHardware.h"

#include <QTcpSocket>

namespace {
constexpr int lookEveryMs = 1000;
constexpr qint64 networkTryEveryMs = 5000;
// A device that has just appeared may need a moment for its permissions.
constexpr int triesWhilePresent = 3;
} // namespace

PortWatch::PortWatch(std::function<bool()> lineIsClosed, std::function<QString()> device,
                     Reopen reopen, const DeviceFiles& files, QObject* parent)
    : QObject(parent), m_lineIsClosed(std::move(lineIsClosed)), m_device(std::move(device)),
      m_reopen(std::move(reopen)), m_files(files) {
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

void PortWatch::remember(const QString& named, const QString& opened) {
    m_remembered = DeviceReturn::remember(named, opened, m_files);
}

void PortWatch::forget() {
    m_remembered.reset();
}

DeviceReturn PortWatch::returnOf(const QString& device) const {
    if (m_remembered && m_remembered->name == SerialHardware::systemLocation(device))
        return *m_remembered;
    return DeviceReturn::unopened(device);
}

bool PortWatch::opensByItself(const QString& device) const {
    return NetworkPort::namesNetworkPort(device) || returnOf(device).opensByItself();
}

void PortWatch::tryReopen(const QString& device, std::function<void(const Outcome& opened)> then) {
    m_trying = true;
    m_reopen(device, [this, then = std::move(then)](const Outcome& opened) {
        m_trying = false;
        then(opened);
    });
}

void PortWatch::look() {
    // An open or close under way, or a try of this watch's, ends first.
    if (m_paused || m_trying)
        return;
    const QString device = m_lineIsClosed() ? m_device() : QString();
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
    const DeviceReturn leftDevice = returnOf(device);
    const DeviceReturn::Finding found = leftDevice.look(m_files);
    if (found.verdict != DeviceReturn::Verdict::Back)
        m_triesWhilePresent = 0;
    if (found.verdict != DeviceReturn::Verdict::Another)
        m_toldAnother.clear();
    switch (found.verdict) {
    case DeviceReturn::Verdict::NotByItself:
    case DeviceReturn::Verdict::Away:
        return;
    case DeviceReturn::Verdict::Another:
        if (const QString words =
                DeviceWords::anotherDevice(leftDevice.name, found.now, *leftDevice.adapter);
            words != m_toldAnother) {
            m_toldAnother = words;
            emit anotherDevice(words);
        }
        return;
    case DeviceReturn::Verdict::Back:
        break;
    }
    if (m_triesWhilePresent >= triesWhilePresent)
        return;
    ++m_triesWhilePresent;
    tryReopen(found.device, [this](const Outcome& opened) {
        // A device another program holds is tried again at every look until it is free.
        if (!opened.failed() || opened.kind() == Outcome::Kind::Busy)
            m_triesWhilePresent = 0;
    });
}

void PortWatch::lookAtNetworkAddress(const QString& address) {
    if (m_serverAnswered) {
        // The probe has gone by now, so a server that serves one client at a time takes this.
        // A server that answers and still does not open waits until it has been away.
        m_serverAnswered = false;
        tryReopen(address, [this](const Outcome& opened) { m_mayReopenServer = !opened.failed(); });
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
