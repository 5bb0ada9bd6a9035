// SPDX-License-Identifier: MIT
#include "NetworkTransport.h"

namespace {

// A reason from elsewhere, ending in a full stop whether or not it came with one.
QString asSentence(const QString& reason) {
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

} // namespace

NetworkTransport::NetworkTransport(QObject* parent) : LineTransport(parent) {
    connect(&m_port, &NetworkPort::failed, this, &LineTransport::failed);
}

Outcome NetworkTransport::open(const QString& device) {
    m_address = device;
    if (const Outcome opened = m_port.open(device); opened.failed())
        return Outcome::failure(Outcome::Kind::ServerUnavailable, opened.description());
    return Outcome::success();
}

Outcome NetworkTransport::write(const QByteArray& bytes) {
    const Outcome written = m_port.write(bytes);
    if (!written.failed())
        return written;
    if (!m_port.isOpen())
        return Outcome::failure(Outcome::Kind::DeviceLost, written.description());
    return Outcome::failure(Outcome::Kind::Refused, asSentence(written.description()));
}

Outcome NetworkTransport::drain(int waitMs) {
    const Outcome drained = m_port.drain(waitMs);
    if (!drained.failed())
        return drained;
    if (!m_port.isOpen())
        return Outcome::failure(Outcome::Kind::DeviceLost, drained.description());
    return Outcome::failure(Outcome::Kind::Unsent,
                            QStringLiteral("%1 for %2.").arg(drained.description(), m_address));
}

Outcome NetworkTransport::close(int drainMs) {
    if (const Outcome drained = drain(drainMs); drained.failed()) {
        // The failure already counts what the close could still lose.
        (void)m_port.close();
        return drained;
    }
    if (const Outcome closed = m_port.close(); closed.failed())
        return Outcome::failure(Outcome::Kind::DeviceLost, closed.description());
    return Outcome::success();
}

Outcome NetworkTransport::read(QByteArray& received, qint64 most) {
    received = m_port.takeReceived(most);
    return Outcome::success();
}
