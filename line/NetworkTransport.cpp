// SPDX-License-Identifier: MIT
#include "NetworkTransport.h"

namespace {

// A reason from elsewhere, ending in a full stop whether or not it came with one.
QString asSentence(const QString& reason) {
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

} // namespace

NetworkTransport::NetworkTransport(QString opener, QObject* parent)
    : LineTransport(parent), m_port(std::move(opener)) {
    connect(&m_port, &NetworkPort::opened, this, &NetworkTransport::onOpened);
    connect(&m_port, &NetworkPort::bytesTaken, this, &LineTransport::bytesTaken);
    connect(&m_port, &NetworkPort::failed, this, &LineTransport::failed);
}

void NetworkTransport::open(const QString& device) {
    m_port.open(device);
}

void NetworkTransport::onOpened(const Outcome& outcome) {
    // An opener of ours that holds the server's port is named, as for a serial device.
    if (outcome.failed() && outcome.kind() != Outcome::Kind::Busy)
        emit opened(Outcome::failure(Outcome::Kind::ServerUnavailable, outcome.description())
                        .withCause(outcome.cause()));
    else
        emit opened(outcome);
}

bool NetworkTransport::reaches(const QString& device) const {
    // The panel looks nothing up: the sender asks with a resolved address.
    const NetworkAddress::Parsed parsed = NetworkAddress::parse(device);
    const std::optional<NetworkAddress::Endpoint> endpoint =
        parsed.address ? NetworkAddress::literal(*parsed.address) : std::nullopt;
    return endpoint && m_port.reaches(*endpoint);
}

Outcome NetworkTransport::write(const QByteArray& bytes) {
    const Outcome written = m_port.write(bytes);
    if (!written.failed())
        return written;
    if (!m_port.isOpen())
        return Outcome::failure(Outcome::Kind::DeviceLost, written.description());
    return Outcome::failure(Outcome::Kind::Refused, asSentence(written.description()));
}

Outcome NetworkTransport::read(QByteArray& received, qint64 most) {
    received = m_port.takeReceived(most);
    return Outcome::success();
}
