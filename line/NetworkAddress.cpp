// SPDX-License-Identifier: MIT
#include "NetworkAddress.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QUrl>
#include <algorithm>

namespace NetworkAddress {

namespace {

const QString rawScheme = QStringLiteral("tcp");
const QString telnetScheme = QStringLiteral("rfc2217");

bool sameAddress(const QHostAddress& one, const QHostAddress& other) {
    // 127.0.0.1 and ::ffff:127.0.0.1 are one address; 127.0.0.1 and ::1 are two.
    return one.isEqual(other, QHostAddress::ConvertV4MappedToIPv4);
}

QHostAddress unmapped(const QHostAddress& address) {
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    QHostAddress plain = mapped ? QHostAddress(ipv4) : address;
    // fe80::1%eth0 is this machine's fe80::1 whatever the zone named.
    plain.setScopeId(QString());
    return plain;
}

} // namespace

bool namesNetworkPort(const QString& text) {
    return text.startsWith(rawScheme + QStringLiteral("://"), Qt::CaseInsensitive) ||
           text.startsWith(telnetScheme + QStringLiteral("://"), Qt::CaseInsensitive);
}

Parsed parse(const QString& text) {
    if (!namesNetworkPort(text))
        return {std::nullopt, Fault::NotNetwork};
    // QUrl takes the scheme and host in any case, and the port's digits with leading zeros.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 1 ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty())
        return {std::nullopt, Fault::Malformed};
    return {Address{url.scheme() == telnetScheme, url.host(), static_cast<quint16>(url.port())},
            Fault::None};
}

std::optional<QString> overlongLabel(const QString& text) {
    QStringView host = QStringView(text).mid(text.indexOf(QLatin1String("://")) + 3);
    if (host.startsWith(u'['))
        return std::nullopt;
    host = host.left(host.indexOf(u'/')).left(host.lastIndexOf(u':'));
    for (const QStringView label : host.split(u'.'))
        if (label.size() > labelAtMost)
            return label.toString();
    return std::nullopt;
}

std::optional<Endpoint> literal(const Address& address) {
    const QHostAddress host(address.host);
    if (host.isNull())
        return std::nullopt;
    return Endpoint{{host}, address.port};
}

Endpoint resolve(const Address& address) {
    if (std::optional<Endpoint> endpoint = literal(address))
        return *endpoint;
    return {QHostInfo::fromName(address.host).addresses(), address.port};
}

QString text(bool telnet, const QHostAddress& address, quint16 port) {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return (telnet ? telnetScheme : rawScheme) + QStringLiteral("://") + host + u':' +
           QString::number(port);
}

bool sameServer(const Endpoint& one, const Endpoint& other) {
    return one.port == other.port &&
           std::any_of(one.addresses.begin(), one.addresses.end(), [&other](const auto& address) {
               return reaches(other, address, other.port);
           });
}

bool reaches(const Endpoint& endpoint, const QHostAddress& peer, quint16 peerPort) {
    return endpoint.port == peerPort &&
           std::any_of(endpoint.addresses.begin(), endpoint.addresses.end(),
                       [&peer](const QHostAddress& address) { return sameAddress(address, peer); });
}

bool isThisMachine(const QHostAddress& address) {
    const QHostAddress plain = unmapped(address);
    if (plain.isLoopback() || plain == QHostAddress(QHostAddress::AnyIPv4) ||
        plain == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(),
                       [&plain](const QHostAddress& mine) { return unmapped(mine) == plain; });
}

} // namespace NetworkAddress
