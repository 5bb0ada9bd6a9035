// SPDX-License-Identifier: MIT
#include "PortWatch.h"

#include "line/NetworkPort.h"
#include "line/SerialHardware.h"
#include "ports/DeviceWords.h"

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

PortWatch::State PortWatch::after(State state, Move move) {
    switch (move) {
    case Move::Pause:
        return state == State::Looking  ? State::Paused
               : state == State::Trying ? State::PausedWhileTrying
                                        : state;
    case Move::Resume:
        return state == State::Paused              ? State::Looking
               : state == State::PausedWhileTrying ? State::Trying
                                                   : state;
    case Move::TryBegins:
        // Only a look tries, and only while looking.
        return State::Trying;
    case Move::TryEnds:
        return state == State::PausedWhileTrying ? State::Paused : State::Looking;
    }
    return state;
}

void PortWatch::pause() {
    m_state = after(m_state, Move::Pause);
}

void PortWatch::resume() {
    m_state = after(m_state, Move::Resume);
    // A device that came back meanwhile opens now, not up to a second later: a sender's command
    // may be waiting for it.
    QTimer::singleShot(0, this, &PortWatch::look);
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

QString PortWatch::notTheOneThatLeft(const QString& device) const {
    if (!m_remembered || m_remembered->name != SerialHardware::systemLocation(device))
        return {};
    // A terminal's number that the port opened is never its device again once it has left.
    if (m_remembered->rule == DeviceReturn::Rule::Never)
        return m_files.canonicalPath(m_remembered->name).isEmpty()
                   ? QString()
                   : DeviceWords::anotherTerminal(m_remembered->name);
    const DeviceReturn::Finding found = m_remembered->look(m_files);
    if (found.verdict != DeviceReturn::Verdict::Another)
        return {};
    return DeviceWords::anotherDevice(m_remembered->name, found.now, *m_remembered->adapter);
}

void PortWatch::tryReopen(const QString& device, std::function<void(const Outcome& opened)> then) {
    m_state = after(m_state, Move::TryBegins);
    m_reopen(device, [this, then = std::move(then)](const Outcome& opened) {
        m_state = after(m_state, Move::TryEnds);
        then(opened);
    });
}

void PortWatch::look() {
    // An open or close under way, or a try of this watch's, ends first.
    if (m_state != State::Looking)
        return;
    const QString device = m_lineIsClosed() ? m_device() : QString();
    if (device != m_watched.device) {
        m_watched = Watched();
        m_watched.device = device;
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
        m_watched.triesWhilePresent = 0;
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
    if (m_watched.triesWhilePresent >= triesWhilePresent)
        return;
    ++m_watched.triesWhilePresent;
    tryReopen(found.device, [this](const Outcome& opened) {
        // A device another program holds is tried again at every look until it is free.
        if (!opened.failed() || opened.kind() == Outcome::Kind::Busy)
            m_watched.triesWhilePresent = 0;
    });
}

void PortWatch::lookAtNetworkAddress(const QString& address) {
    // No connection is made only to look: a server that serves one client would take it for
    // one, or hand it the port of the client it has. The real open is tried instead.
    if (!m_watched.mayReopenServer || (m_watched.sinceNetworkTry.isValid() &&
                                       m_watched.sinceNetworkTry.elapsed() < networkTryEveryMs))
        return;
    m_watched.sinceNetworkTry.start();
    tryReopen(address, [this](const Outcome& opened) {
        // A server that refused, did not answer or serves another client now is tried again,
        // as is one an opener of ours holds.
        m_watched.mayReopenServer = opened.kind() == Outcome::Kind::ServerUnavailable ||
                                    opened.kind() == Outcome::Kind::Busy;
    });
}
