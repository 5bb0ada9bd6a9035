// SPDX-License-Identifier: MIT
// Network ports through a real device server: ser2net, started here on 127.0.0.1 with a
// configuration of the test's own, bridging TCP to a pseudo-terminal that stands for the unit;
// and through fake servers for the faults ser2net does not make on demand.
#include "instance/SingleInstance.h"
#include "line/SerialControl.h"
#include "panel/SenderService.h"
#include "ports/StartupSettings.h"
#include "protocol/CommandSet.h"
#include "support/FakeDeviceServer.h"
#include "support/LineWaits.h"
#include "support/PanelFixture.h"
#include "widgets/Feedback.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator, which then serves every allocation.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

class NetworkPorts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rawCarriesEveryCommand();
    void rfc2217SetsTheLineAndPassesEveryByte();
    void aServerThatGoesIsToldOnceAndComesBack();
    void aServerThatGoesWithBytesQueuedSaysSoAtOnce();
    void failuresAreOneClearBoxEach_data();
    void failuresAreOneClearBoxEach();
    void aPortInUseByAnotherClientSaysSo_data();
    void aPortInUseByAnotherClientSaysSo();
    void aServerInUseIsTakenOnceFree();
    void aRawServerInUseIsTriedUntilFree_data();
    void aRawServerInUseIsTriedUntilFree();
    void aBoxReadWhileTheWatchTriesAgain_data();
    void aBoxReadWhileTheWatchTriesAgain();
    void theWatchNeverKnocksASendersStreamOff();
    void directIsRefusedAServerThePanelHolds_data();
    void directIsRefusedAServerThePanelHolds();
    void aSenderForAnotherLoopbackServerGoesNotThroughThePanel();
    void aLostConnectionLeavesTheServerFree();
    void aRefusalDoesNotStickToTheNextPort();
    void aWriteAfterTheServerClosedIsNotSent();
    void aCloseDuringTheLastWaitFailsTheClose();
    void aResetDuringTheDrainFailsTheDrain();
    void whatAResetServerHadNotAcknowledgedIsNotSent();
    void aServerThatStopsReadingFailsTheDrain();
    void aTimedOutConnectionIsToldAsACause();
    void aSenderToAServerThatStopsReadingFails_data();
    void aSenderToAServerThatStopsReadingFails();
    void notificationsAreNotKept();
    void theLineSettingsGoOutByteForByte();
};

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// ser2net in the foreground, serving one device raw on one port and by RFC 2217 on another,
// with the device at 9600 baud until a client says otherwise.
class DeviceServer {
public:
    // kickOldUser: a new client of the raw port takes it from the one it has; everywhere: the
    // raw and RFC 2217 ports listen on every address of this machine, 127.0.0.1 and ::1 too.
    explicit DeviceServer(const QString& device, bool kickOldUser = false, bool everywhere = false)
        : raw(freePort()), telnet(freePort()), plainTelnet(freePort()) {
        const QString on = everywhere ? QString() : QStringLiteral("127.0.0.1,");
        QFile config(m_dir.path() + QStringLiteral("/ser2net.yaml"));
        if (!config.open(QIODevice::WriteOnly))
            qFatal("cannot write the ser2net configuration");
        config.write(QStringLiteral("connection: &raw\n"
                                    "  accepter: tcp,%1\n"
                                    "  connector: serialdev,%3,9600n81,local\n"
                                    "%5"
                                    "connection: &telnet\n"
                                    "  accepter: telnet(rfc2217),tcp,%2\n"
                                    "  connector: serialdev,%3,9600n81,local\n"
                                    "connection: &plain\n"
                                    "  accepter: telnet,tcp,127.0.0.1,%4\n"
                                    "  connector: serialdev,%3,9600n81,local\n")
                         .arg(on + QString::number(raw), on + QString::number(telnet), device)
                         .arg(plainTelnet)
                         .arg(kickOldUser ? QStringLiteral("  options:\n    kickolduser: true\n")
                                          : QString())
                         .toUtf8());
    }
    ~DeviceServer() { stop(); }

    bool start() {
        m_process.start(QStringLiteral("ser2net"),
                        {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"),
                         m_dir.path() + QStringLiteral("/ser2net.yaml"), QStringLiteral("-P"),
                         m_dir.path() + QStringLiteral("/ser2net.pid")});
        if (!m_process.waitForStarted())
            return false;
        // Listening once a connection is taken; the probe closes at once.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, raw);
            if (probe.waitForConnected(100)) {
                probe.abort();
                QTest::qWait(100);
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }
    void pause() { ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP); }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    const quint16 raw;
    const quint16 telnet;
    const quint16 plainTelnet;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

speed_t lineSpeed(const QString& device) {
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    const bool read = fd >= 0 && tcgetattr(fd, &settings) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? cfgetospeed(&settings) : B0;
}

// Heap bytes in use by this process, from the allocator that serves it.
qint64 heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
#endif
}

// A serial control on a fake server's address, opened.
struct OpenedComm {
    explicit OpenedComm(const FakeDeviceServer& server) {
        opened = openLine(comm, server.address());
    }
    SerialControl comm;
    Outcome opened = Outcome::success();
};

QPushButton* buttonNamed(P731k& panel, const char* name) {
    return panel.findChild<QPushButton*>(QLatin1String(name));
}

// A panel whose port reaches the unit's pseudo-terminal through the device server.
struct ServedPanel {
    explicit ServedPanel(bool kickOldUser = false, bool everywhere = false)
        : server(fixture.line(3).devicePath(), kickOldUser, everywhere) {}

    PanelFixture fixture;
    DeviceServer server;
    P731k* panel = nullptr;

    // Starts the server and the panel, then chooses the port, whose [Ports] value names the
    // server's raw or RFC 2217 port at the host; true when it opened without a box.
    bool choose(int portNumber, bool telnet, const QString& host = QStringLiteral("127.0.0.1")) {
        if (!server.start())
            return false;
        fixture.mapPort(portNumber,
                        QStringLiteral("%1://%2:%3")
                            .arg(telnet ? QStringLiteral("rfc2217") : QStringLiteral("tcp"), host)
                            .arg(telnet ? server.telnet : server.raw));
        panel = &fixture.start();
        pickEntry(portList(*panel), portNumber - 1);
        return fixture.warnings.isEmpty() && panel->portError() == 0;
    }
};

bool hasIpv6Loopback() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// vx731k-sim serving a network port; what it prints is kept.
class NetworkSimulator {
public:
    explicit NetworkSimulator(const QString& where) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(VX731K_SIM), {QStringLiteral("--listen"), where});
    }
    ~NetworkSimulator() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool printed(const QByteArray& text, int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_output.contains(text) && !deadline.hasExpired()) {
            QTest::qWait(20);
            m_output += m_process.readAll();
        }
        return m_output.contains(text);
    }
    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace

void NetworkPorts::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/ser2net")))
        QSKIP("ser2net is not installed (scripts/test installs it)");
    // A user's session has a private folder, where the panel's and its senders' lock of a
    // device server's port lies; the senders started here inherit it.
    static QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
}

void NetworkPorts::rawCarriesEveryCommand() {
    ServedPanel served;
    QVERIFY2(served.choose(4, false), qPrintable(served.fixture.warnings.join(u'\n')));
    PanelFixture& fixture = served.fixture;
    P731k& panel = *served.panel;
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("4"));

    QByteArray expected;
    const std::pair<const char*, QByteArray> presses[] = {
        {"Run", "\x01\x03"},      {"Hold", QByteArray("\x00\x03", 2)},
        {"GenMode", "\x01\x07"},  {"ReadMode", QByteArray("\x00\x07", 2)},
        {"RegenOff", "\x01\x04"}, {"RegenOn", QByteArray("\x00\x04", 2)},
        {"JamTime", "\x01\x05"},  {"JamUser", QByteArray("\x00\x05", 2)},
        {"ClrTime", "\x01\x06"},  {"ClrUser", QByteArray("\x00\x06", 2)},
        {"BlankButton", "\x0C"},  {"UnBlank", "\x0D"},
        {"Reset", "\x0A"},        {"ModeSetButton", QByteArray("\x03\x00", 2)},
    };
    for (const auto& [name, bytes] : presses) {
        buttonNamed(panel, name)->click();
        expected += frame(bytes);
    }
    sendDataButton(panel)->click();
    expected += frame("\x03\x01\x0A\x01\x04\x0A\x0B") + frame(QByteArray("\x00\x0E", 2));
    QTest::keyClicks(timePresetBox(panel), "23595929");
    timeSetButton(panel)->click();
    expected += frame("23595929\x01");
    QCOMPARE(fixture.line(3).readExactly(expected.size()).toHex(' '), expected.toHex(' '));
    QCOMPARE(fixture.warnings, QStringList());
}

void NetworkPorts::rfc2217SetsTheLineAndPassesEveryByte() {
    ServedPanel served;
    QVERIFY2(served.choose(5, true), qPrintable(served.fixture.warnings.join(u'\n')));
    PanelFixture& fixture = served.fixture;
    P731k& panel = *served.panel;
    QVERIFY(serialControl(panel)->isOpen());
    // ser2net opened the device at 9600; the panel's open asked for 19200.
    QCOMPARE(lineSpeed(fixture.line(3).devicePath()), speed_t(B19200));

    runButton(panel)->click();
    QCOMPARE(fixture.line(3).readExactly(10), frame("\x01\x03"));
    // Bytes the Telnet layer must double and the server must not translate.
    const QByteArray awkward = QByteArray::fromHex("FF00FFFF0D000D0A0AFF0D");
    QVERIFY(!serialControl(panel)->write(awkward).failed());
    QCOMPARE(fixture.line(3).readExactly(awkward.size()).toHex(' '), awkward.toHex(' '));
}

void NetworkPorts::aServerThatGoesIsToldOnceAndComesBack() {
    ServedPanel served;
    QVERIFY2(served.choose(4, false), qPrintable(served.fixture.warnings.join(u'\n')));
    PanelFixture& fixture = served.fixture;
    DeviceServer& server = served.server;
    P731k& panel = *served.panel;

    server.stop();
    QTRY_VERIFY(!serialControl(panel)->isOpen());
    QCOMPARE(fixture.warnings, QStringList());
    runButton(panel)->click();
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(QStringLiteral("closed the connection")),
             qPrintable(fixture.warnings.first()));
    runButton(panel)->click();
    QCOMPARE(fixture.warnings.size(), 2);
    QVERIFY2(fixture.warnings.last().contains(QStringLiteral("is not open")),
             qPrintable(fixture.warnings.last()));
    QCOMPARE(fixture.line(3).readFor(), QByteArray());

    QVERIFY(server.start());
    pickEntry(portList(panel), 3);
    QCOMPARE(fixture.warnings.size(), 2);
    runButton(panel)->click();
    QCOMPARE(fixture.line(3).readExactly(10), frame("\x01\x03"));
}

void NetworkPorts::aServerThatGoesWithBytesQueuedSaysSoAtOnce() {
    ServedPanel served;
    QVERIFY2(served.choose(4, false), qPrintable(served.fixture.warnings.join(u'\n')));
    PanelFixture& fixture = served.fixture;
    DeviceServer& server = served.server;
    P731k& panel = *served.panel;

    // The server stops reading; far more than the system's buffers hold stays queued.
    server.pause();
    const QByteArray block(64 * 1024, '\x01');
    for (int i = 0; i < 512; ++i)
        QVERIFY(!serialControl(panel)->write(block).failed());
    QTRY_VERIFY(serialControl(panel)->bytesQueued() > 0);
    server.stop();
    // Told at once, with the bytes that did not go, and not again at the next press.
    QTRY_COMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(QStringLiteral("bytes were not sent")),
             qPrintable(fixture.warnings.first()));
    QVERIFY(!serialControl(panel)->isOpen());
    runButton(panel)->click();
    QCOMPARE(fixture.warnings.size(), 2);
    QVERIFY2(fixture.warnings.last().contains(QStringLiteral("is not open")),
             qPrintable(fixture.warnings.last()));
}

void NetworkPorts::failuresAreOneClearBoxEach_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("said");
    // Qt's own words that would only repeat the panel's.
    QTest::addColumn<QString>("unsaid");
    QTest::newRow("refused") << "tcp://127.0.0.1:@CLOSED@"
                             << "refused the connection"
                             << "Connection refused";
    QTest::newRow("no port number") << "tcp://127.0.0.1"
                                    << "\"tcp://127.0.0.1\" is no network port" << QString();
    QTest::newRow("a broken IPv6 address") << "rfc2217://[::1:7000"
                                           << "\"rfc2217://[::1:7000\"" << QString();
    QTest::newRow("an unknown scheme") << "tcp://host:1/path"
                                       << "is no network port" << QString();
    const QString label(70, u'a');
    QTest::newRow("a host's label of 70 characters")
        << QStringLiteral("tcp://%1.example:4001").arg(label)
        << QStringLiteral("\"tcp://%1.example:4001\" is no network port: a label of a host "
                          "name is at most 63 characters, and \"%1\" has 70.")
               .arg(label)
        << QString();
    QTest::newRow("a Telnet port without RFC 2217") << "rfc2217://127.0.0.1:@PLAIN@"
                                                    << "does not take RFC 2217" << QString();
    QTest::newRow("a server that never answers the negotiation")
        << "rfc2217://127.0.0.1:@SILENT@"
        << "did not answer the setting of the speed" << QString();
}

void NetworkPorts::failuresAreOneClearBoxEach() {
    QFETCH(QString, value);
    QFETCH(QString, said);
    QFETCH(QString, unsaid);
    QTcpServer silent; // accepts and then says nothing
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    value.replace(QStringLiteral("@CLOSED@"), QString::number(freePort()));
    value.replace(QStringLiteral("@SILENT@"), QString::number(silent.serverPort()));
    PanelFixture fixture;
    DeviceServer server(fixture.line(3).devicePath());
    if (value.contains(QLatin1String("@PLAIN@"))) {
        QVERIFY(server.start());
        value.replace(QStringLiteral("@PLAIN@"), QString::number(server.plainTelnet));
    }
    fixture.mapPort(6, value);
    P731k& panel = fixture.start();
    pickEntry(portList(panel), 5);
    QCOMPARE(fixture.warnings.size(), 1);
    QCOMPARE(fixture.beeps, 1);
    QVERIFY2(fixture.warnings.first().startsWith(QStringLiteral("Cannot open Com6 (") + value),
             qPrintable(fixture.warnings.first()));
    QVERIFY2(fixture.warnings.first().contains(said), qPrintable(fixture.warnings.first()));
    if (!unsaid.isEmpty())
        QVERIFY2(!fixture.warnings.first().contains(unsaid), qPrintable(fixture.warnings.first()));
    QCOMPARE(panel.portError(), 1);
    QVERIFY(!serialControl(panel)->isOpen());
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("1"));
}

void NetworkPorts::aPortInUseByAnotherClientSaysSo_data() {
    QTest::addColumn<bool>("telnet");
    QTest::newRow("raw") << false;
    QTest::newRow("RFC 2217") << true;
}

// ser2net serves one client per port and tells a second one "Port already in use". The other
// client speaks as its kind does: on an RFC 2217 port it takes up the server's COM-PORT option.
// ser2net 4.6 (gensio 2.8) counts a connection there as its client only once it has (or after
// 4 s); 4.3 (gensio 2.6) counts it at once.
void NetworkPorts::aPortInUseByAnotherClientSaysSo() {
    QFETCH(bool, telnet);
    PanelFixture fixture;
    DeviceServer server(fixture.line(3).devicePath());
    QVERIFY(server.start());
    const quint16 port = telnet ? server.telnet : server.raw;
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(other.waitForConnected(5000));
    using C = TelnetCodec;
    if (telnet)
        other.write(C::option(C::will, C::comPort) + C::option(C::will, C::binary) +
                    C::option(C::doOption, C::binary));
    // Its bytes reach the device: the port is the other client's.
    other.write("held");
    QVERIFY(other.waitForBytesWritten(5000));
    QCOMPARE(fixture.line(3).readExactly(4), QByteArray("held"));
    QVERIFY(other.state() == QAbstractSocket::ConnectedState);

    fixture.mapPort(4, QStringLiteral("%1://127.0.0.1:%2")
                           .arg(telnet ? QStringLiteral("rfc2217") : QStringLiteral("tcp"))
                           .arg(port));
    P731k& panel = fixture.start();
    pickEntry(portList(panel), 3);
    // A raw port's open waits for the words its server says on accepting.
    QVERIFY2(fixture.warnings.size() == 1, qPrintable(fixture.warnings.join(u'|')));
    QVERIFY(!serialControl(panel)->isOpen());
    const QString& said = fixture.warnings.first();
    QVERIFY2(said.contains(QStringLiteral("in use by another client of the device server")),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("\"Port already in use\"")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("cannot be reached")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("The remote host closed")), qPrintable(said));
}

// The port is another client's when the panel starts: the watch tries the real open again while
// the server says "in use", and the port opens once that client has gone.
void NetworkPorts::aServerInUseIsTakenOnceFree() {
    PanelFixture fixture;
    DeviceServer server(fixture.line(3).devicePath());
    QVERIFY(server.start());
    auto other = std::make_unique<QTcpSocket>();
    other->connectToHost(QHostAddress::LocalHost, server.telnet);
    QVERIFY(other->waitForConnected(5000));
    using C = TelnetCodec;
    other->write(C::option(C::will, C::comPort) + C::option(C::will, C::binary) +
                 C::option(C::doOption, C::binary) + "held");
    QVERIFY(other->waitForBytesWritten(5000));
    QCOMPARE(fixture.line(3).readExactly(4), QByteArray("held"));

    fixture.mapPort(4, QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.telnet));
    P731k& panel = fixture.start();
    pickEntry(portList(panel), 3);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY(!serialControl(panel)->isOpen());
    // Longer than a network address's five seconds between tries: the watch has tried.
    QTest::qWait(7000);
    QVERIFY(!serialControl(panel)->isOpen());

    other.reset();
    QTRY_VERIFY_WITH_TIMEOUT(serialControl(panel)->isOpen(), 12000);
    runButton(panel)->click();
    QCOMPARE(fixture.line(3).readExactly(10), frame("\x01\x03"));
    QCOMPARE(fixture.warnings.size(), 1);
}

void NetworkPorts::aBoxReadWhileTheWatchTriesAgain_data() {
    QTest::addColumn<bool>("telnet");
    QTest::newRow("raw") << false;
    QTest::newRow("RFC 2217") << true;
}

// The server's port is another client's: the box that says so is up, its own event loop running,
// for longer than the watch waits between tries, as while an operator reads it. The open that
// failed is still under way beneath the box, and the watch's try replaces its connection
// meanwhile; once the box is dismissed, RUN finds the port closed, and goes once that client
// has gone.
void NetworkPorts::aBoxReadWhileTheWatchTriesAgain() {
    QFETCH(bool, telnet);
    PanelFixture fixture;
    DeviceServer server(fixture.line(3).devicePath());
    QVERIFY(server.start());
    const quint16 port = telnet ? server.telnet : server.raw;
    auto other = std::make_unique<QTcpSocket>();
    other->connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(other->waitForConnected(5000));
    using C = TelnetCodec;
    if (telnet)
        other->write(C::option(C::will, C::comPort) + C::option(C::will, C::binary) +
                     C::option(C::doOption, C::binary));
    other->write("held");
    QVERIFY(other->waitForBytesWritten(5000));
    QCOMPARE(fixture.line(3).readExactly(4), QByteArray("held"));

    fixture.mapPort(4, QStringLiteral("%1://127.0.0.1:%2")
                           .arg(telnet ? QStringLiteral("rfc2217") : QStringLiteral("tcp"))
                           .arg(port));
    P731k& panel = fixture.start();
    int boxes = 0;
    setWarningPresenter([&](const QString& text) {
        fixture.warnings.append(text);
        // Longer than a network address's five seconds between the watch's tries.
        if (++boxes == 1) {
            QEventLoop reading;
            QTimer::singleShot(7000, &reading, &QEventLoop::quit);
            reading.exec();
        }
    });
    pickEntry(portList(panel), 3);
    QVERIFY2(!fixture.warnings.isEmpty() &&
                 fixture.warnings.first().contains(QStringLiteral("\"Port already in use\"")),
             qPrintable(fixture.warnings.join(u'|')));
    QVERIFY(!serialControl(panel)->isOpen());
    runButton(panel)->click();
    QVERIFY(!serialControl(panel)->isOpen());
    QTest::qWait(200);

    other.reset();
    QTRY_VERIFY_WITH_TIMEOUT(serialControl(panel)->isOpen(), 12000);
    runButton(panel)->click();
    QCOMPARE(fixture.line(3).readExactly(10), frame("\x01\x03"));
}

void NetworkPorts::aRawServerInUseIsTriedUntilFree_data() {
    QTest::addColumn<bool>("heldAtStart");
    QTest::newRow("held when the panel starts") << true;
    QTest::newRow("held when the watch tries") << false;
}

// A raw port's server accepts a second client, says "Port already in use" and closes: the stored
// port opened at start, or the watch's try once the server is back, is told and tried again
// every five seconds until that client has gone.
void NetworkPorts::aRawServerInUseIsTriedUntilFree() {
    QFETCH(bool, heldAtStart);
    PanelFixture fixture;
    DeviceServer server(fixture.line(3).devicePath());
    std::unique_ptr<QTcpSocket> other;
    const auto hold = [&] {
        QVERIFY(server.start());
        other = std::make_unique<QTcpSocket>();
        other->connectToHost(QHostAddress::LocalHost, server.raw);
        QVERIFY(other->waitForConnected(5000));
        other->write("held");
        QVERIFY(other->waitForBytesWritten(5000));
        QCOMPARE(fixture.line(3).readExactly(4), QByteArray("held"));
    };
    if (heldAtStart)
        hold();
    fixture.mapPort(1, QStringLiteral("tcp://127.0.0.1:%1").arg(server.raw));
    fixture.writeStartup(QStringLiteral("Zelcomm=1\n"));
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY(!serialControl(panel)->isOpen());
    if (heldAtStart)
        QVERIFY2(fixture.warnings.first().contains(QStringLiteral("\"Port already in use\"")),
                 qPrintable(fixture.warnings.first()));
    else
        hold();
    // Longer than a network address's five seconds between tries: the watch has tried.
    QTest::qWait(7000);
    QVERIFY(!serialControl(panel)->isOpen());

    other.reset();
    QTRY_VERIFY_WITH_TIMEOUT(serialControl(panel)->isOpen(), 12000);
    runButton(panel)->click();
    QCOMPARE(fixture.line(3).readExactly(10), frame("\x01\x03"));
    QCOMPARE(fixture.warnings.size(), 1);
}

// The panel waits for a device server that takes a new client's connection from the old one.
// A sender's stream for that port goes through the panel, and nothing the watch does takes the
// line from under it: once a line is answered ok, every line after it is, and reaches the unit.
void NetworkPorts::theWatchNeverKnocksASendersStreamOff() {
    PanelFixture fixture;
    DeviceServer server(fixture.line(3).devicePath(), true);
    fixture.mapPort(4, QStringLiteral("tcp://127.0.0.1:%1").arg(server.raw));
    fixture.writeStartup(QStringLiteral("Zelcomm=4\n"));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFileInfo(fixture.settingsPath()).absolutePath().toLocal8Bit());
    P731k& panel = fixture.start();
    SingleInstance instance(fixture.settingsPath());
    QVERIFY(instance.claim());
    SenderService service(instance, panel.unitLink());
    instance.windowShown();
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY(!serialControl(panel)->isOpen());

    QVERIFY(server.start());
    QProcess sender;
    sender.start(QStringLiteral(VX731K_SEND),
                 {QStringLiteral("--port"), QStringLiteral("Com4"), QStringLiteral("-")});
    QByteArray out;
    QByteArray atTheUnit;
    for (int line = 0; line < 60; ++line) {
        sender.write("blank\n");
        atTheUnit += fixture.line(3).readFor(150);
        out += sender.readAllStandardOutput();
    }
    sender.closeWriteChannel();
    const QDeadlineTimer finished(20000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired()) {
        atTheUnit += fixture.line(3).readFor(20);
        out += sender.readAllStandardOutput();
    }
    out += sender.readAllStandardOutput();
    atTheUnit += fixture.line(3).readFor();
    if (runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime);

    const QList<QByteArray> answers = out.split('\n').mid(0, 60);
    const qsizetype firstOk = answers.indexOf("ok blank");
    QVERIFY2(firstOk >= 0 && firstOk < 50, out.constData());
    for (qsizetype i = firstOk; i < answers.size(); ++i)
        QVERIFY2(answers.at(i) == "ok blank", out.constData());
    QCOMPARE(atTheUnit, frame("\x0C").repeated(60 - firstOk));
}

void NetworkPorts::directIsRefusedAServerThePanelHolds_data() {
    QTest::addColumn<bool>("kickOldUser");
    QTest::addColumn<bool>("telnet");
    QTest::addColumn<QString>("panels");   // the panel's host
    QTest::addColumn<QString>("spelling"); // %1: the server port's number
    QTest::addColumn<bool>("needsIpv6");
    const QString local = QStringLiteral("127.0.0.1");
    const QString name = QStringLiteral("localhost");
    QTest::newRow("as the panel's") << false << false << local << "tcp://127.0.0.1:%1" << false;
    QTest::newRow("kickolduser, as the panel's")
        << true << false << local << "tcp://127.0.0.1:%1" << false;
    QTest::newRow("kickolduser, by name")
        << true << false << local << "tcp://localhost:%1" << false;
    QTest::newRow("kickolduser, short and zero-led")
        << true << false << local << "TCP://127.1:0%1/" << false;
    // ser2net listening on every address: each of this machine's addresses reaches it.
    QTest::newRow("kickolduser, IPv6 loopback against 127.0.0.1")
        << true << false << local << "tcp://[::1]:%1" << true;
    QTest::newRow("kickolduser, IPv6 loopback against localhost")
        << true << false << name << "tcp://[::1]:%1" << true;
    QTest::newRow("kickolduser, 0.0.0.0 against 127.0.0.1")
        << true << false << local << "tcp://0.0.0.0:%1" << false;
    QTest::newRow("kickolduser, 0 against 127.0.0.1")
        << true << false << local << "tcp://0:%1" << false;
    QTest::newRow("kickolduser, 0.0.0.0 against localhost")
        << true << false << name << "tcp://0.0.0.0:%1" << false;
    QTest::newRow("kickolduser, 0 against localhost")
        << true << false << name << "tcp://0:%1" << false;
    QTest::newRow("RFC 2217, IPv6 loopback against localhost")
        << false << true << name << "rfc2217://[::1]:%1" << true;
    QTest::newRow("without kickolduser, IPv6 loopback against 127.0.0.1")
        << false << false << local << "tcp://[::1]:%1" << true;
}

// The panel holds the server's raw port. A direct sender is refused as for a serial device the
// panel holds, before it connects: a server that gives the port to its newest client would take
// it from the panel, and one that does not would answer only "in use by another client".
void NetworkPorts::directIsRefusedAServerThePanelHolds() {
    QFETCH(bool, kickOldUser);
    QFETCH(bool, telnet);
    QFETCH(QString, panels);
    QFETCH(QString, spelling);
    QFETCH(bool, needsIpv6);
    if (needsIpv6 && !hasIpv6Loopback())
        QSKIP("this machine has no IPv6 loopback");
    ServedPanel served(kickOldUser, true);
    QVERIFY2(served.choose(4, telnet, panels), qPrintable(served.fixture.warnings.join(u'\n')));
    PanelFixture& fixture = served.fixture;
    P731k& panel = *served.panel;

    QProcess sender;
    sender.start(QStringLiteral(VX731K_SEND),
                 {QStringLiteral("--direct"), QStringLiteral("--port"),
                  spelling.arg(telnet ? served.server.telnet : served.server.raw),
                  QStringLiteral("run")});
    QVERIFY(sender.waitForFinished(20000));
    const QString err = QString::fromUtf8(sender.readAllStandardError());
    QCOMPARE(sender.exitCode(), 1);
    const QString holder = QStringLiteral("in use by vx731k-panel (process %1)")
                               .arg(QCoreApplication::applicationPid());
    QVERIFY2(err.contains(holder), qPrintable(err));
    QCOMPARE(fixture.line(3).readFor(300), QByteArray());

    // The panel's connection is still its own.
    QVERIFY(serialControl(panel)->isOpen());
    runButton(panel)->click();
    QCOMPARE(fixture.line(3).readExactly(10), frame("\x01\x03"));
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(u'\n')));
}

// Two servers on one port, one on 127.0.0.1 and one on ::1: a sender for the one on ::1 is not
// the panel's, whose server is the one on 127.0.0.1, and its frame never reaches that one.
void NetworkPorts::aSenderForAnotherLoopbackServerGoesNotThroughThePanel() {
    if (!hasIpv6Loopback())
        QSKIP("this machine has no IPv6 loopback");
    const QString port = QString::number(freePort());
    NetworkSimulator panels(port);
    NetworkSimulator other(QStringLiteral("[::1]:") + port);
    QVERIFY(panels.printed("serving tcp://127.0.0.1:" + port.toUtf8()));
    QVERIFY(other.printed("serving tcp://[::1]:" + port.toUtf8()));
    PanelFixture fixture;
    fixture.mapPort(4, QStringLiteral("tcp://127.0.0.1:") + port);
    P731k& panel = fixture.start();
    pickEntry(portList(panel), 3);
    QTRY_VERIFY_WITH_TIMEOUT(serialControl(panel)->isOpen(), 5000);

    QProcess sender;
    sender.start(QStringLiteral(VX731K_SEND),
                 {QStringLiteral("--verbose"), QStringLiteral("--port"),
                  QStringLiteral("tcp://[::1]:") + port, QStringLiteral("hold")});
    QVERIFY(sender.waitForFinished(20000));
    const QString err = QString::fromUtf8(sender.readAllStandardError());
    // The server on ::1 may be the panel's too, for all the lock knows.
    QCOMPARE(sender.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("in use by vx731k-panel (process %1)")
                              .arg(QCoreApplication::applicationPid())),
             qPrintable(err));
    // The panel's server has the panel's frame and nothing before it.
    runButton(panel)->click();
    QVERIFY(panels.printed("RunHold run"));
    QVERIFY2(!panels.output().contains("RunHold hold"), panels.output().constData());
    QVERIFY2(!other.printed("RunHold", 300), other.output().constData());
}

// Another client takes the server's port from the panel (kickolduser) and leaves again: the
// panel has no connection, so a direct sender is not refused in its name.
void NetworkPorts::aLostConnectionLeavesTheServerFree() {
    ServedPanel served(true);
    QVERIFY2(served.choose(4, false), qPrintable(served.fixture.warnings.join(u'\n')));
    PanelFixture& fixture = served.fixture;
    P731k& panel = *served.panel;
    {
        QTcpSocket other;
        other.connectToHost(QHostAddress::LocalHost, served.server.raw);
        QVERIFY(other.waitForConnected(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!serialControl(panel)->isOpen(), 5000);
    }
    QTest::qWait(300);
    QProcess sender;
    sender.start(QStringLiteral(VX731K_SEND),
                 {QStringLiteral("--direct"), QStringLiteral("--port"),
                  QStringLiteral("tcp://127.0.0.1:%1").arg(served.server.raw),
                  QStringLiteral("run")});
    QVERIFY(sender.waitForFinished(20000));
    const QString err = QString::fromUtf8(sender.readAllStandardError());
    QVERIFY2(!err.contains(QStringLiteral("in use by")), qPrintable(err));
    QCOMPARE(sender.exitCode(), 0);
    QCOMPARE(fixture.line(3).readExactly(10), frame("\x01\x03"));
}

void NetworkPorts::aRefusalDoesNotStickToTheNextPort() {
    FakeDeviceServer refusing(FakeDeviceServer::Behaviour::RefuseComPort);
    FakeDeviceServer accepting(FakeDeviceServer::Behaviour::AcceptRfc2217);
    PanelFixture fixture;
    fixture.mapPort(4, refusing.address());
    fixture.mapPort(5, accepting.address());
    P731k& panel = fixture.start();
    pickEntry(portList(panel), 3);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(QStringLiteral("does not take RFC 2217")),
             qPrintable(fixture.warnings.first()));

    pickEntry(portList(panel), 4);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY(serialControl(panel)->isOpen());
    // TERMINAL-TYPE was declined to the first server; the second is told the same, not left
    // waiting.
    const QByteArray declined =
        TelnetCodec::option(TelnetCodec::wont, FakeDeviceServer::terminalType);
    QVERIFY(refusing.received().contains(declined));
    // The answer may follow the line settings, and the server reads it when its loop runs.
    QTRY_VERIFY2(accepting.received().contains(declined), accepting.received().toHex(' '));
    runButton(panel)->click();
    QTRY_VERIFY(accepting.received().endsWith(frame("\x01\x03")));
    QCOMPARE(fixture.warnings.size(), 1);
}

void NetworkPorts::aWriteAfterTheServerClosedIsNotSent() {
    FakeDeviceServer server(FakeDeviceServer::Behaviour::Raw);
    OpenedComm opened(server);
    SerialControl& comm = opened.comm;
    QVERIFY2(!opened.opened.failed(), qPrintable(opened.opened.description()));
    QSignalSpy told(&comm, &SerialControl::lostUntold);
    QTRY_VERIFY(server.hasClient());
    QVERIFY(!comm.write(frame("\x01\x03")).failed());
    QTRY_COMPARE(server.received(), frame("\x01\x03"));
    // The frame's time on the wire passes while the line is seen there.
    QTest::qWait(20);

    // The close reaches this end while no event runs, as during the sender's wait for a second.
    server.closeClient();
    QThread::msleep(50);
    const Outcome written = comm.write(frame(QByteArray("\x00\x03", 2)));
    QVERIFY(written.failed());
    QVERIFY2(written.description().contains(QStringLiteral("closed the connection")),
             qPrintable(written.description()));
    QCOMPARE(written.unsent(), 10);
    QCOMPARE(comm.bytesQueued(), 0);
    QVERIFY(!comm.isOpen());
    // Told once, by the write.
    const Outcome closed = closeLine(comm);
    QVERIFY2(!closed.failed(), qPrintable(closed.description()));
    QTest::qWait(100);
    QCOMPARE(told.size(), 0);
    QCOMPARE(server.received(), frame("\x01\x03"));
}

void NetworkPorts::aCloseDuringTheLastWaitFailsTheClose() {
    FakeDeviceServer server(FakeDeviceServer::Behaviour::Raw);
    OpenedComm opened(server);
    SerialControl& comm = opened.comm;
    QVERIFY2(!opened.opened.failed(), qPrintable(opened.opened.description()));
    QSignalSpy told(&comm, &SerialControl::lostUntold);
    QTRY_VERIFY(server.hasClient());
    QVERIFY(!comm.write(frame("\x01\x03")).failed());
    // The server goes before the frame's time on the wire has passed.
    server.closeClient();
    const Outcome closed = closeLine(comm);
    QVERIFY(closed.failed());
    QVERIFY2(closed.description().contains(QStringLiteral("closed the connection")),
             qPrintable(closed.description()));
    QCOMPARE(closed.unsent(), 10);
    QCOMPARE(comm.bytesQueued(), 10);
    QVERIFY(!comm.isOpen());
    QTest::qWait(100);
    QCOMPARE(told.size(), 0);
}

void NetworkPorts::aResetDuringTheDrainFailsTheDrain() {
    // Never reads, then resets while the bytes wait in this end's queue.
    FakeDeviceServer server(FakeDeviceServer::Behaviour::StallThenReset, 1000);
    OpenedComm opened(server);
    SerialControl& comm = opened.comm;
    QVERIFY2(!opened.opened.failed(), qPrintable(opened.opened.description()));
    QSignalSpy told(&comm, &SerialControl::lostUntold);
    const QByteArray block(64 * 1024, '\x01');
    qint64 written = 0;
    for (int i = 0; i < 512 && comm.bytesQueued() == 0; ++i) {
        QVERIFY(!comm.write(block).failed());
        written += block.size();
    }
    QVERIFY(comm.bytesQueued() > 0);
    const Outcome closed = closeLine(comm);
    QVERIFY(closed.failed());
    const qint64 unsent = closed.unsent();
    QVERIFY2(unsent > 0 && unsent <= written, qPrintable(closed.description()));
    QCOMPARE(comm.bytesQueued(), unsent);
    QVERIFY(!comm.isOpen());
    QTest::qWait(100);
    QCOMPARE(told.size(), 0);
}

namespace {
// A raw device server that takes one client and never reads from it: its small receive buffer
// fills and the client's bytes stay unacknowledged in the client's system.
class StalledServer {
public:
    StalledServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int small = 1024;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_listener, 1) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~StalledServer() {
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_listener);
    }
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;

    QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }
    // Whether the client is taken, taking it once it has come.
    bool accepted() {
        if (m_client < 0)
            m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    // The bytes the server's system has taken, which is all that arrived here.
    qint64 arrived() const {
        int held = 0;
        ::ioctl(m_client, SIOCINQ, &held);
        return held;
    }
    // Resets the connection (SO_LINGER 0, then close); what had arrived.
    qint64 reset() {
        const qint64 held = arrived();
        const linger abort{1, 0};
        ::setsockopt(m_client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(m_client);
        m_client = -1;
        return held;
    }

private:
    int m_listener = -1;
    int m_client = -1;
    quint16 m_port = 0;
};

// How many of its commands a failed sender tells as sent: those before the first it names as
// not sent, or those it lists as sent before the failure.
std::optional<qint64> commandsToldSent(const QString& err) {
    const QRegularExpressionMatch notSent =
        QRegularExpression(QStringLiteral("Not sent: user (\\d{8})")).match(err);
    if (notSent.hasMatch())
        return notSent.captured(1).toLongLong() - 1;
    if (err.contains(QStringLiteral("Nothing was sent.")))
        return 0;
    const qsizetype listed = err.indexOf(QStringLiteral("Sent before the failure: "));
    if (listed < 0)
        return std::nullopt;
    return err.mid(listed).count(QStringLiteral("user "));
}
} // namespace

// The server stops reading and then resets while a sender's frames are being drained: what
// the line tells as sent reached the server's system, the rest is told not sent.
void NetworkPorts::whatAResetServerHadNotAcknowledgedIsNotSent() {
    StalledServer server;
    SerialControl comm;
    const Outcome opened = openLine(comm, server.address());
    QVERIFY2(!opened.failed(), qPrintable(opened.description()));
    QTRY_VERIFY(server.accepted());
    constexpr SerialControl::Owner sender = 1;
    const QByteArray one = frame(QByteArray("\x00\x03", 2));
    constexpr int count = 600;
    for (int i = 0; i < count; ++i)
        QVERIFY(!comm.enqueue(sender, {one}, {}).failed());
    std::optional<Outcome> drained;
    comm.drain(sender, [&](const Outcome& outcome) { drained = outcome; });
    // Well past what the server's buffer takes at the wire's pace.
    QTest::qWait(2000);
    QVERIFY(!drained);
    const qint64 arrived = server.reset();
    QTRY_VERIFY(drained.has_value());
    QCOMPARE(drained->kind(), Outcome::Kind::DeviceLost);
    const qint64 toldSent = count * one.size() - drained->unsent();
    QVERIFY2(
        toldSent <= arrived,
        qPrintable(QStringLiteral("%1 bytes told sent, %2 arrived").arg(toldSent).arg(arrived)));
    QVERIFY2(toldSent > 0, qPrintable(drained->description()));
}

// The server stops reading and stays: a drain does not end as sent on the wire's time, and
// what it tells as sent reached the server's system.
void NetworkPorts::aServerThatStopsReadingFailsTheDrain() {
    StalledServer server;
    SerialControl comm;
    const Outcome opened = openLine(comm, server.address());
    QVERIFY2(!opened.failed(), qPrintable(opened.description()));
    QTRY_VERIFY(server.accepted());
    constexpr SerialControl::Owner sender = 1;
    const QByteArray one = frame(QByteArray("\x00\x03", 2));
    constexpr int count = 600;
    for (int i = 0; i < count; ++i)
        QVERIFY(!comm.enqueue(sender, {one}, {}).failed());
    std::optional<Outcome> drained;
    comm.drain(sender, [&](const Outcome& outcome) { drained = outcome; });
    QTRY_VERIFY_WITH_TIMEOUT(drained.has_value(), 30000);
    QCOMPARE(drained->kind(), Outcome::Kind::Unsent);
    const qint64 toldSent = count * one.size() - drained->unsent() - drained->held();
    const qint64 arrived = server.arrived();
    QVERIFY2(
        toldSent <= arrived,
        qPrintable(QStringLiteral("%1 bytes told sent, %2 arrived").arg(toldSent).arg(arrived)));
    QVERIFY2(toldSent > 0, qPrintable(QStringLiteral("%1 arrived").arg(arrived)));
}

// Bytes nothing acknowledges end the connection after the port's user timeout: the system's
// reason reads as a cause within the operator's sentence, as this port's own causes do.
void NetworkPorts::aTimedOutConnectionIsToldAsACause() {
    StalledServer server;
    SerialControl comm;
    const Outcome opened = openLine(comm, server.address());
    QVERIFY2(!opened.failed(), qPrintable(opened.description()));
    QTRY_VERIFY(server.accepted());
    std::optional<Outcome> told;
    connect(&comm, &SerialControl::lostUntold, this, [&told](const Outcome& loss) { told = loss; });
    QVERIFY(!comm.write(QByteArray(16 * 1024, '\x01')).failed());
    QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 30000);
    const QString reason = told->description();
    QVERIFY2(!reason.isEmpty() && reason.at(0).isLower(), qPrintable(reason));
}

void NetworkPorts::aSenderToAServerThatStopsReadingFails_data() {
    QTest::addColumn<bool>("direct");
    QTest::newRow("through the panel") << false;
    QTest::newRow("direct") << true;
}

// The sender's commands to a server that stops reading: the sender fails, and every command
// before the first it names as not sent reached the server's system.
void NetworkPorts::aSenderToAServerThatStopsReadingFails() {
    QFETCH(bool, direct);
    StalledServer server;
    PanelFixture fixture;
    fixture.mapPort(4, server.address());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFileInfo(fixture.settingsPath()).absolutePath().toLocal8Bit());
    std::optional<SingleInstance> instance;
    std::optional<SenderService> service;
    if (!direct) {
        P731k& panel = fixture.start();
        pickEntry(portList(panel), 3);
        QTRY_VERIFY_WITH_TIMEOUT(serialControl(panel)->isOpen(), 5000);
        instance.emplace(fixture.settingsPath());
        QVERIFY(instance->claim());
        service.emplace(*instance, panel.unitLink());
        instance->windowShown();
    }
    // More than the server's buffer holds, and sent well within the time a connection
    // that nothing acknowledges lasts.
    constexpr int count = 300;
    QStringList arguments{QStringLiteral("--port"), server.address()};
    if (direct)
        arguments << QStringLiteral("--direct");
    for (int i = 1; i <= count; ++i)
        arguments << QStringLiteral("user") << QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
    QProcess sender;
    sender.start(QStringLiteral(VX731K_SEND), arguments);
    const QDeadlineTimer finished(60000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        QTest::qWait(20);
    if (runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime);
    QCOMPARE(sender.state(), QProcess::NotRunning);
    QVERIFY(server.accepted());
    const QString err = QString::fromUtf8(sender.readAllStandardError());
    QVERIFY2(sender.exitCode() != 0, qPrintable(err));
    const std::optional<qint64> toldSent = commandsToldSent(err);
    QVERIFY2(toldSent, qPrintable(err));
    const qint64 frameLength =
        commandInfo(CommandCode::UserPreset).payloadLength + 1 + frameTrailerLength;
    const qint64 arrived = server.arrived();
    QVERIFY2(*toldSent * frameLength <= arrived,
             qPrintable(QStringLiteral("%1 commands told sent, %2 bytes arrived\n%3")
                            .arg(*toldSent)
                            .arg(arrived)
                            .arg(err)));
}

void NetworkPorts::notificationsAreNotKept() {
    FakeDeviceServer server(FakeDeviceServer::Behaviour::AcceptRfc2217);
    OpenedComm opened(server);
    SerialControl& comm = opened.comm;
    QVERIFY2(!opened.opened.failed(), qPrintable(opened.opened.description()));
    // NOTIFY-MODEMSTATE with carrier detect, as a server sends on every line change.
    const QByteArray burst = QByteArray::fromHex("FFFA2C6B80FFF0").repeated(1000);
    // Sends this many notifications, then data, and waits until the data has come through.
    const auto flood = [&](int thousands) {
        for (int i = 0; i < thousands; ++i) {
            server.send(burst);
            QCoreApplication::processEvents();
        }
        server.send("end");
        QByteArray data;
        QDeadlineTimer deadline(60000);
        while (!data.endsWith("end") && !deadline.hasExpired()) {
            QByteArray part;
            if (comm.read(part).failed())
                break;
            data += part;
            QTest::qWait(1);
        }
        return data;
    };
    QCOMPARE(flood(20), QByteArray("end"));
    const qint64 before = heapInUse();
    QCOMPARE(flood(200), QByteArray("end"));
    const qint64 grown = heapInUse() - before;
    // 200,000 notifications, 1.4 MB on the wire: whatever is kept of them stays far below.
    QVERIFY2(grown < 512 * 1024, qPrintable(QString::number(grown)));
    QVERIFY(comm.isOpen());
}

// The five COM-PORT settings as RFC 2217 spells them (IAC SB COM-PORT-OPTION command value IAC
// SE): a pseudo-terminal behind ser2net forces 8N1 whatever is asked, so only the server can tell.
void NetworkPorts::theLineSettingsGoOutByteForByte() {
    FakeDeviceServer server(FakeDeviceServer::Behaviour::AcceptRfc2217);
    OpenedComm opened(server);
    QVERIFY2(!opened.opened.failed(), qPrintable(opened.opened.description()));
    const QByteArray received = server.received();
    const QByteArray settings[] = {
        QByteArray::fromHex("FFFA2C0100004B00FFF0"), // SET-BAUDRATE 19200
        QByteArray::fromHex("FFFA2C0208FFF0"),       // SET-DATASIZE 8
        QByteArray::fromHex("FFFA2C0301FFF0"),       // SET-PARITY NONE
        QByteArray::fromHex("FFFA2C0401FFF0"),       // SET-STOPSIZE 1
        QByteArray::fromHex("FFFA2C0501FFF0"),       // SET-CONTROL no flow control
    };
    qsizetype from = 0;
    for (const QByteArray& setting : settings) {
        const qsizetype at = received.indexOf(setting, from);
        QVERIFY2(at >= 0, qPrintable(setting.toHex(' ') + " not in " + received.toHex(' ')));
        from = at + setting.size();
    }
    // Nothing else asks the server to set the line.
    QCOMPARE(received.count(QByteArray::fromHex("FFFA2C")), qsizetype(std::size(settings)));
}

QTEST_MAIN(NetworkPorts)
#include "tst_network_ports.moc"
