// SPDX-License-Identifier: MIT
// The words of a device server's failed open, from the facts the line found: each fault's cause
// and its sentence, exactly.
#include "ports/ServerFailureWords.h"

#include <QTest>

Q_DECLARE_METATYPE(Outcome::ServerFault)

class ServerFailureWordsTest : public QObject {
    Q_OBJECT

private slots:
    void eachFaultIsWorded_data();
    void eachFaultIsWorded();
};

void ServerFailureWordsTest::eachFaultIsWorded_data() {
    using F = Outcome::ServerFault;
    QTest::addColumn<F>("fault");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("setting");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("qtReason");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("text");
    const QString at = QStringLiteral("the device server at 192.0.2.1 port 3001");
    QTest::newRow("silent") << F::Silent << "192.0.2.1" << 3000 << QString() << -1 << QByteArray()
                            << QString() << QString() << at + " did not answer within 3 seconds"
                            << at + " did not answer within 3 seconds. Check that it is switched "
                                    "on and on the network.";
    QTest::newRow("the wait as it is")
        << F::Silent << "192.0.2.1" << 1500 << QString() << -1 << QByteArray() << QString()
        << QString() << at + " did not answer within 1.5 seconds"
        << at + " did not answer within 1.5 seconds. Check that it "
                "is switched on and on the network.";
    // One pass: the zone's percent sign is no place marker.
    QTest::newRow("refused, an IPv6 zone")
        << F::ConnectionRefused << "fe80::1%2" << 0 << QString() << -1 << QByteArray() << QString()
        << QString() << "the device server at fe80::1%2 port 3001 refused the connection"
        << "the device server at fe80::1%2 port 3001 refused the connection. Check the port "
           "number and that the server serves it.";
    QTest::newRow("no address") << F::NoAddress << "studio" << 0 << QString() << -1 << QByteArray()
                                << QString() << QString()
                                << "this computer finds no address for the device server "
                                   "\"studio\""
                                << "this computer finds no address for the device server "
                                   "\"studio\". Check the name, or give its IP address.";
    QTest::newRow("unreachable") << F::Unreachable << "192.0.2.1" << 0 << QString() << -1
                                 << QByteArray() << "Network unreachable" << QString()
                                 << at + " cannot be reached"
                                 << at + " cannot be reached.\n(Network unreachable)";
    QTest::newRow("closed") << F::Closed << "192.0.2.1" << 0 << QString() << -1 << QByteArray()
                            << QString() << QString() << "the device server closed the connection"
                            << "the device server closed the connection.";
    QTest::newRow("closed with words")
        << F::Closed << "192.0.2.1" << 0 << "Not now" << -1 << QByteArray() << QString()
        << QString() << "the device server said \"Not now\" and closed the connection"
        << "the device server said \"Not now\" and closed the connection.";
    QTest::newRow("in use") << F::InUse << "192.0.2.1" << 0 << "Port already in use" << -1
                            << QByteArray() << QString() << QString()
                            << "the port is in use by another client of the device server, "
                               "which said \"Port already in use\""
                            << "the port is in use by another client of the device server, "
                               "which said \"Port already in use\".";
    QTest::newRow("closed while set up")
        << F::ClosedWhileSettingUp << "192.0.2.1" << 0 << QString() << -1 << QByteArray()
        << QString() << QString()
        << "the device server closed the connection while the line was being set up"
        << "the device server closed the connection while the line was being set up.";
    QTest::newRow("no COM-PORT")
        << F::NoComPort << "192.0.2.1" << 0 << QString() << -1 << QByteArray() << QString()
        << QString() << "the device server does not take RFC 2217 (it refused the COM-PORT option)"
        << "the device server does not take RFC 2217 (it refused the COM-PORT option). Use "
           "tcp:// for a raw port.";
    QTest::newRow("no binary")
        << F::NoBinary << "192.0.2.1" << 0 << QString() << -1 << QByteArray() << QString()
        << QString() << "the device server refused binary mode, so frames would not pass unchanged"
        << "the device server refused binary mode, so frames would not pass unchanged.";
    const QStringList names{"the speed (19200 baud)", "the data bits (8)", "the parity (none)",
                            "the stop bits (1)", "the flow control (none)"};
    for (int setting = 0; setting < names.size(); ++setting) {
        const QString unanswered = "the device server did not answer the setting of " +
                                   names.at(setting) + " within 3 seconds (RFC 2217)";
        QTest::addRow("%s unanswered", qPrintable(names.at(setting)))
            << F::SettingUnanswered << "192.0.2.1" << 3000 << QString() << setting << QByteArray()
            << QString() << QString() << unanswered
            << unanswered + ". Check that its port is set up for RFC 2217, or use tcp:// for a "
                            "raw port.";
    }
    QTest::newRow("a speed not taken")
        << F::SettingNotTaken << "192.0.2.1" << 0 << QString() << 0
        << QByteArray::fromHex("00002580") << QString() << QString()
        << "the device server did not take the speed (19200 baud): it answered 00 00 25 80"
        << "the device server did not take the speed (19200 baud): it answered 00 00 25 80.";
    QTest::newRow("no network port")
        << F::NotAnAddress << QString() << 0 << QString() << -1 << QByteArray() << QString()
        << "tcp://127.0.0.1"
        << "\"tcp://127.0.0.1\" is no network port"
        << "\"tcp://127.0.0.1\" is no network port. Write tcp://HOST:PORT or rfc2217://HOST:PORT, "
           "with an IPv6 address in brackets ([::1]).";
    const QString label(64, u'a');
    QTest::newRow("a label too long")
        << F::NotAnAddress << QString() << 0 << QString() << -1 << QByteArray() << QString()
        << "tcp://" + label + ".example:3001"
        << "\"tcp://" + label +
               ".example:3001\" is no network port: a label of a host name is at "
               "most 63 characters, and \"" +
               label + "\" has 64"
        << "\"tcp://" + label +
               ".example:3001\" is no network port: a label of a host name is at "
               "most 63 characters, and \"" +
               label + "\" has 64.";
}

void ServerFailureWordsTest::eachFaultIsWorded() {
    QFETCH(Outcome::ServerFault, fault);
    QFETCH(QString, host);
    QFETCH(int, waitMs);
    QFETCH(QString, said);
    QFETCH(int, setting);
    QFETCH(QByteArray, answer);
    QFETCH(QString, qtReason);
    QFETCH(QString, device);
    QFETCH(QString, cause);
    QFETCH(QString, text);
    const Outcome failed = Outcome::failure(Outcome::Kind::ServerUnavailable, qtReason)
                               .withServer({fault, host, 3001, waitMs, said, setting, answer});
    const ServerFailure words = explainServerFailure(failed, device);
    QCOMPARE(words.cause, cause);
    QCOMPARE(words.text, text);
}

QTEST_GUILESS_MAIN(ServerFailureWordsTest)
#include "tst_server_failure_words.moc"
