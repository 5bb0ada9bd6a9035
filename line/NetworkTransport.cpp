// SPDX-License-Identifier: MIT
#include "NetworkTransport.h"

namespace {

// A reason from elsewhere, ending in a full stop whether or not it came with one.
QString asSentence(const QString& reason) {
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

} // namespace

NetworkTransport::NetworkTransport(QString opener, QObject* parent)
    : LineTransport(parent), m_stream(std::move(opener)) {
    connect(&m_stream, &TcpStream::opened, this, &LineTransport::opened);
    connect(&m_stream, &TcpStream::bytesTaken, this, &LineTransport::bytesTaken);
    connect(&m_stream, &TcpStream::failed, this, &LineTransport::failed);
}

void NetworkTransport::open(const QString& device) {
    const std::optional<NetworkAddress::Address> address = NetworkAddress::parse(device).address;
    if (!address) {
        m_stream.close();
        Outcome::ServerFacts facts;
        facts.fault = Outcome::ServerFault::NotAnAddress;
        emit opened(
            Outcome::failure(Outcome::Kind::ServerUnavailable, {}).withServer(std::move(facts)));
        return;
    }
    m_stream.setLayer(address->telnet ? &m_telnet : nullptr);
    m_stream.open(*address);
}

bool NetworkTransport::reaches(const QString& device) const {
    // The panel looks nothing up: the sender asks with a resolved address.
    const NetworkAddress::Parsed parsed = NetworkAddress::parse(device);
    const std::optional<NetworkAddress::Endpoint> endpoint =
        parsed.address ? NetworkAddress::literal(*parsed.address) : std::nullopt;
    return endpoint && m_stream.reaches(*endpoint);
}

Outcome NetworkTransport::write(const QByteArray& bytes) {
    const Outcome written = m_stream.write(bytes);
    if (!written.failed())
        return written;
    if (!m_stream.isOpen())
        return Outcome::failure(Outcome::Kind::DeviceLost, written.description());
    return Outcome::failure(Outcome::Kind::Refused, asSentence(written.description()));
}

Outcome NetworkTransport::read(QByteArray& received, qint64 most) {
    received = m_stream.takeReceived(most);
    return Outcome::success();
}
