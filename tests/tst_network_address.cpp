// SPDX-License-Identifier: MIT
// One device server, however it is written: the scheme's case, the port's leading zeros, a trailing
// "/" and a host name against its addresses make no second server.
#include "line/NetworkAddress.h"
#include "support/LocalhostName.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using NetworkAddress::Fault;

Q_DECLARE_METATYPE(NetworkAddress::Fault)

class NetworkAddressTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void oneServer_data();
    void oneServer();
    void connectedPeer();
    void literalForThePanel_data();
    void literalForThePanel();
};

void NetworkAddressTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("telnet");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("raw") << "tcp://127.0.0.1:17000" << Fault::None << false << "127.0.0.1" << 17000;
    QTest::newRow("scheme in capitals")
        << "TCP://127.0.0.1:17000" << Fault::None << false << "127.0.0.1" << 17000;
    QTest::newRow("telnet in mixed case")
        << "RFC2217://Studio-Ser2net:3002" << Fault::None << true << "studio-ser2net" << 3002;
    QTest::newRow("leading zeros")
        << "tcp://127.0.0.1:017000" << Fault::None << false << "127.0.0.1" << 17000;
    QTest::newRow("a trailing slash")
        << "tcp://127.0.0.1:17000/" << Fault::None << false << "127.0.0.1" << 17000;
    QTest::newRow("IPv6 in brackets")
        << "rfc2217://[::1]:3002" << Fault::None << true << "::1" << 3002;
    QTest::newRow("a device path") << "/dev/ttyUSB0" << Fault::NotNetwork << false << "" << 0;
    QTest::newRow("another scheme")
        << "udp://127.0.0.1:17000" << Fault::NotNetwork << false << "" << 0;
    QTest::newRow("no port") << "tcp://127.0.0.1" << Fault::Malformed << false << "" << 0;
    QTest::newRow("port 0") << "tcp://127.0.0.1:0" << Fault::Malformed << false << "" << 0;
    QTest::newRow("port 65536") << "tcp://127.0.0.1:65536" << Fault::Malformed << false << "" << 0;
    QTest::newRow("a path") << "tcp://127.0.0.1:17000/unit" << Fault::Malformed << false << "" << 0;
    QTest::newRow("two slashes") << "tcp://127.0.0.1:17000//" << Fault::Malformed << false << ""
                                 << 0;
    QTest::newRow("a query") << "tcp://127.0.0.1:17000?x" << Fault::Malformed << false << "" << 0;
    QTest::newRow("a user") << "tcp://me@127.0.0.1:17000" << Fault::Malformed << false << "" << 0;
    QTest::newRow("no host") << "tcp://:17000" << Fault::Malformed << false << "" << 0;
}

void NetworkAddressTest::parse() {
    QFETCH(QString, text);
    QFETCH(Fault, fault);
    QFETCH(bool, telnet);
    QFETCH(QString, host);
    QFETCH(int, port);
    const NetworkAddress::Parsed parsed = NetworkAddress::parse(text);
    QCOMPARE(parsed.fault, fault);
    QCOMPARE(parsed.address.has_value(), fault == Fault::None);
    if (parsed.address) {
        QCOMPARE(parsed.address->telnet, telnet);
        QCOMPARE(parsed.address->host, host);
        QCOMPARE(int(parsed.address->port), port);
    }
}

void NetworkAddressTest::oneServer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("same");
    QTest::newRow("as the panel has it") << "tcp://127.0.0.1:17000" << true;
    QTest::newRow("scheme in capitals") << "TCP://127.0.0.1:17000" << true;
    QTest::newRow("by its host name") << "tcp://localhost:17000" << true;
    QTest::newRow("leading zero") << "tcp://127.0.0.1:017000" << true;
    QTest::newRow("the short form of the address") << "tcp://127.1:17000" << true;
    QTest::newRow("a trailing slash") << "tcp://127.0.0.1:17000/" << true;
    QTest::newRow("with RFC 2217: the same server port") << "rfc2217://127.0.0.1:17000" << true;
    QTest::newRow("another port") << "tcp://127.0.0.1:17001" << false;
    QTest::newRow("another address") << "tcp://127.0.0.2:17000" << false;
    // Another loopback address may be another server on the same port.
    QTest::newRow("IPv6 loopback") << "tcp://[::1]:17000" << false;
    QTest::newRow("the unspecified address") << "tcp://0.0.0.0:17000" << false;
    QTest::newRow("IPv4 mapped into IPv6") << "tcp://[::ffff:127.0.0.1]:17000" << true;
    QTest::newRow("a host that is not found") << "tcp://no-such-host.invalid:17000" << false;
}

void NetworkAddressTest::oneServer() {
    QFETCH(QString, text);
    QFETCH(bool, same);
    SKIP_UNLESS_LOCALHOST_RESOLVES(text);
    const auto panels = NetworkAddress::parse(QStringLiteral("tcp://127.0.0.1:17000")).address;
    const auto senders = NetworkAddress::parse(text).address;
    QVERIFY(panels && senders);
    const NetworkAddress::Endpoint panel = NetworkAddress::resolve(*panels);
    const NetworkAddress::Endpoint sender = NetworkAddress::resolve(*senders);
    QCOMPARE(NetworkAddress::sameServer(sender, panel), same);
    QCOMPARE(NetworkAddress::sameServer(panel, sender), same);
}

void NetworkAddressTest::connectedPeer() {
    SKIP_UNLESS_LOCALHOST_RESOLVES(QStringLiteral("localhost"));
    // The panel compares the sender's server with the address its own socket is connected to.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket panels;
    panels.connectToHost(QStringLiteral("localhost"), server.serverPort());
    QVERIFY(panels.waitForConnected(5000));
    const QString port = QString::number(server.serverPort());
    for (const QString& text :
         {QStringLiteral("TCP://127.1:0%1/"), QStringLiteral("rfc2217://localhost:%1")}) {
        const NetworkAddress::Endpoint sender =
            NetworkAddress::resolve(*NetworkAddress::parse(text.arg(port)).address);
        QVERIFY(NetworkAddress::reaches(sender, panels.peerAddress(), panels.peerPort()));
        QVERIFY(!NetworkAddress::reaches(sender, panels.peerAddress(), panels.peerPort() + 1));
    }
    const NetworkAddress::Endpoint other =
        NetworkAddress::resolve(*NetworkAddress::parse("tcp://127.0.0.2:" + port).address);
    QVERIFY(!NetworkAddress::reaches(other, panels.peerAddress(), panels.peerPort()));
    // A server on ::1 may be another than the one on 127.0.0.1.
    const NetworkAddress::Endpoint loopback6 =
        NetworkAddress::resolve(*NetworkAddress::parse("tcp://[::1]:" + port).address);
    QVERIFY(!NetworkAddress::reaches(loopback6, panels.peerAddress(), panels.peerPort()));
    // An IPv4 address as an IPv6 socket reports it.
    QVERIFY(NetworkAddress::reaches(other, QHostAddress(QStringLiteral("::ffff:127.0.0.2")),
                                    server.serverPort()));
}

void NetworkAddressTest::literalForThePanel_data() {
    QTest::addColumn<QString>("senders");
    QTest::addColumn<QString>("told");
    QTest::newRow("IPv4") << "TCP://127.1:017000/"
                          << "tcp://127.0.0.1:17000";
    QTest::newRow("IPv6, with RFC 2217") << "rfc2217://[::1]:3002"
                                         << "rfc2217://[::1]:3002";
    QTest::newRow("a host name, once resolved") << "tcp://localhost:17000"
                                                << "tcp://127.0.0.1:17000";
}

void NetworkAddressTest::literalForThePanel() {
    QFETCH(QString, senders);
    QFETCH(QString, told);
    SKIP_UNLESS_LOCALHOST_RESOLVES(senders);
    // The sender resolves its address and tells the panel each address it stands for; the panel
    // reads them with no look-up.
    const NetworkAddress::Address address = *NetworkAddress::parse(senders).address;
    QStringList texts;
    for (const QHostAddress& one : NetworkAddress::resolve(address).addresses)
        texts << NetworkAddress::text(address.telnet, one, address.port);
    QVERIFY2(texts.contains(told), qPrintable(texts.join(u' ')));
    const NetworkAddress::Address read = *NetworkAddress::parse(told).address;
    const std::optional<NetworkAddress::Endpoint> endpoint = NetworkAddress::literal(read);
    QVERIFY(endpoint);
    QVERIFY(NetworkAddress::sameServer(*endpoint, NetworkAddress::resolve(address)));
    QVERIFY(!NetworkAddress::literal(
        *NetworkAddress::parse(QStringLiteral("tcp://localhost:17000")).address));
}

QTEST_GUILESS_MAIN(NetworkAddressTest)
#include "tst_network_address.moc"
