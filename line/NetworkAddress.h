// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// A device server's address as a person writes it, and whether two of them reach one server.
// The scheme is taken in any case, the port with leading zeros, a trailing "/" is allowed, and the
// host stands for its addresses: TCP://127.0.0.1:17000, tcp://localhost:17000,
// tcp://127.0.0.1:017000, tcp://127.1:17000 and tcp://127.0.0.1:17000/ are one device server.
// Raw and RFC 2217 on the same address and port are one server too: one client at a time.
// Other addresses are other servers, ::1 and 127.0.0.1 too: each may have a server of its own.
namespace NetworkAddress {

struct Address {
    bool telnet = false; // rfc2217://
    QString host;        // an IPv6 address without its brackets
    quint16 port = 0;
};

enum class Fault {
    None,
    NotNetwork, // neither tcp:// nor rfc2217://
    Malformed,  // no host, no port or one out of range, or more than an address
};
struct Parsed {
    std::optional<Address> address;
    Fault fault = Fault::None;
};

// Whether the text is meant as a network port: it starts with tcp:// or rfc2217://, in any case.
bool namesNetworkPort(const QString& text);
Parsed parse(const QString& text);

// DNS takes a label of a host name of at most this many characters (RFC 1035, 2.3.4); QUrl
// refuses a longer one without saying so.
constexpr qsizetype labelAtMost = 63;
// The first label of the text's host name longer than that, if any.
std::optional<QString> overlongLabel(const QString& text);

// The addresses a server is reached at, and its port.
struct Endpoint {
    QList<QHostAddress> addresses; // empty where the host name was not found
    quint16 port = 0;
};
// A literal address stands for itself; a host name is looked up once, which blocks: for the
// sender's own process, never the panel's event thread.
Endpoint resolve(const Address& address);
// The endpoint of an address whose host is a literal address, without a look-up (for the panel);
// nothing for a host name.
std::optional<Endpoint> literal(const Address& address);
// "tcp://127.0.0.1:17000", "rfc2217://[::1]:3002": one resolved address as a network port's text,
// which the panel reads without a look-up.
QString text(bool telnet, const QHostAddress& address, quint16 port);

// One server: the same port and an address in common (an IPv4 address mapped into IPv6 is that
// IPv4 address).
bool sameServer(const Endpoint& one, const Endpoint& other);
// Whether the endpoint is the one a connected socket reaches (QAbstractSocket::peerAddress and
// peerPort), as the panel checks a sender's resolved server against its own connection.
bool reaches(const Endpoint& endpoint, const QHostAddress& peer, quint16 peerPort);

// Whether a connection to the address may reach a server on this machine: a loopback address,
// an unspecified one (0.0.0.0 and :: connect to this machine) or one of this machine's own, any
// of them mapped into IPv6. A server listening on every address is reached by each of them.
bool isThisMachine(const QHostAddress& address);

} // namespace NetworkAddress
