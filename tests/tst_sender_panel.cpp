// SPDX-License-Identifier: MIT
// vx731k-send through a running panel that has the simulator's port open: the sender's commands
// reach the unit through the panel's line, between the operator's presses, and leave the window
// and the settings file as they were; the panel closed or killed under a stream, and clients of
// the socket that are no sender.
#include "instance/PanelSocket.h"
#include "instance/SingleInstance.h"
#include "line/DeviceHolder.h"
#include "panel/SenderService.h"
#include "panel/UnitLink.h"
#include "sending/PanelMessage.h"
#include "support/ArrivedFrames.h"
#include "support/LocalhostName.h"
#include "support/PanelControls.h"
#include "support/PanelFixture.h"
#include "support/ReachableCopy.h"
#include "support/SimulatorFrames.h"
#include "support/StoppingUnit.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using PanelMessage::Kind;

class SenderThroughPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theCronLineGoesThroughThePanel();
    void oneSocketWithOrWithoutARuntimeFolder_data();
    void oneSocketWithOrWithoutARuntimeFolder();
    void aLongRuntimeFolder_data();
    void aLongRuntimeFolder();
    void modeAndDisplayMoveNothingInTheWindow();
    void anotherPortOrDirectOpensTheDevice();
    void directIsRefusedByEveryNameOfThePanelsDevice_data();
    void directIsRefusedByEveryNameOfThePanelsDevice();
    void anotherProgramsCloseLeavesTheHoldKept();
    void aRelativePathIsTheSendersOwn_data();
    void aRelativePathIsTheSendersOwn();
    void aRepointedLinkIsNotThePanelsDevice_data();
    void aRepointedLinkIsNotThePanelsDevice();
    void aLongPathOpensOrSaysWhatIsWrong_data();
    void aLongPathOpensOrSaysWhatIsWrong();
    void everySpellingOfTheServerGoesThroughThePanel_data();
    void everySpellingOfTheServerGoesThroughThePanel();
    void framesOfSenderAndPressesNeverInterleave();
    void thePanelClosedUnderAStream();
    void theEndOfAStreamWaitsForTheLine();
    void aStreamMayPauseBetweenLines();
    void aPortGoneUnderAStreamIsToldInThePanel_data();
    void aPortGoneUnderAStreamIsToldInThePanel();
    void aStreamFollowsALinkToItsUnitsNewTerminal();
    void aStreamAcrossItsDeviceGoingAndComingBack_data();
    void aStreamAcrossItsDeviceGoingAndComingBack();
    void aStreamAfterTheOperatorChoseAnotherPort();
    void aSenderWaitsForThePortThePanelBringsBack_data();
    void aSenderWaitsForThePortThePanelBringsBack();
    void aTerminalNumberTakenByAnotherIsRefused();
    void theSendersQueueStopsAtItsRoom();
    void whatIsToldSentIsWhatArrived_data();
    void whatIsToldSentIsWhatArrived();
    void aBlockedLineShowsNoTimeAsSent();
    void hostileClients_data();
    void hostileClients();
    void aCommandPastItsTimeIsAnsweredAndNotWritten();
    void aPanelKilledOrStoppedUnderAStream_data();
    void anEndingSignalClosesTheDevice_data();
    void anEndingSignalClosesTheDevice();
    void anEndingSignalDuringTheStartBox();
    void aKilledHoldersLineOpensAgain_data();
    void aKilledHoldersLineOpensAgain();
    void aPanelKilledOrStoppedUnderAStream();
    void aSquattedFolderLeavesTheSenderReachingThePanel_data();
    void aSquattedFolderLeavesTheSenderReachingThePanel();
    void aSquattedFolderBetweenOrdinaryUsers();
    void theWindowTellsWhenSendersCannotReachIt();
    void anotherUsersListenerIsNoPanel();
    void aFailedAcceptLeavesTheServiceServing();
    void aSenderBeyondTheMostServedIsToldWhy();
    void aListenerThatClosesAtOnceIsTold();
    void thePanelRaisesItsFileLimit();
    void aBrokenListenerListensAgainOrIsTold_data();
    void aBrokenListenerListensAgainOrIsTold();
    void aPanelLostUnderADrainTellsWhatLeft_data();
    void aPanelLostUnderADrainTellsWhatLeft();

private:
    // The test's panel listens anew, as a start does; its notes.
    QStringList listenAgain();
    // A program holding connections to the test's panel (HoldConnections.cpp).
    void startHolder(QProcess& holder);
    // A panel program of its own, on a settings home of its own with these settings, in place of
    // the test's panel: the environment of that panel and its senders.
    QProcessEnvironment ownPanelHome(const QTemporaryDir& home, const QByteArray& settings);
    struct Result {
        int status;
        QString out;
        QString err;
    };
    // The sender run to its end while the panel serves.
    Result send(const QStringList& arguments, const QByteArray& input = {},
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    void
    startSender(QProcess& sender, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // What a running sender printed, read while the panel serves, once it holds lines answers or
    // after 10 s.
    QByteArray answersOf(QProcess& sender, qsizetype lines);
    // The simulator's frame lines that came so far, read while the panel serves.
    QList<QJsonObject> framesAtTheUnit(int expected, int timeoutMs = 5000);
    void serve(int ms);
    // The panel with its stored port on the device, serving senders.
    // before runs once the settings folder is there, before the panel starts.
    void startPanel(const QString& device,
                    const std::function<void(const QString& settingsFolder)>& before = {});

    std::unique_ptr<QProcess> m_sim;
    std::unique_ptr<PanelFixture> m_fixture;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<SenderService> m_service;
    QString m_simDevice;
    // The panel's port names a link to the simulator's terminal, as an operator's [Ports] does.
    QTemporaryDir m_links;
    QString m_simLink;
    quint16 m_simTcpPort = 0;
    QString m_folderBefore;
    // The sender is started through this command where it is set (runuser -u nobody --).
    QStringList m_runAs;
    QByteArray m_simOutput;
};

namespace {
constexpr int simPort = 4;
// A client's command that the panel may take at any time.
constexpr qint64 noDeadline = std::numeric_limits<qint64>::max();
const QString trailerHex = QStringLiteral(" 24 56 58 2D 37 33 31 4B");

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Whether the kernel's exclusive hold is set on the terminal (TIOCGEXCL, Linux 3.8).
bool exclusive(const QString& device) {
    const int handle = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
    int set = 0;
    const bool known = handle >= 0 && ::ioctl(handle, TIOCGEXCL, &set) == 0;
    if (handle >= 0)
        ::close(handle);
    return known && set != 0;
}

// Another program's open and close of the terminal that clears the hold, as QSerialPort's close
// does (TIOCNXCL); root's open passes the hold.
bool clearExclusive(const QString& device) {
    const int handle = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
    if (handle < 0)
        return false;
    const bool cleared = ::ioctl(handle, TIOCNXCL) == 0;
    ::close(handle);
    return cleared;
}

// Points the link at another target in one step, as `ln -sfn` does.
bool repoint(const QString& link, const QString& target) {
    const QString made = link + QStringLiteral(".new");
    return QFile::link(target, made) &&
           ::rename(QFile::encodeName(made).constData(), QFile::encodeName(link).constData()) == 0;
}
} // namespace

void SenderThroughPanel::init() {
    m_sim = std::make_unique<QProcess>();
    m_simTcpPort = freePort();
    m_sim->start(QStringLiteral(VX731K_SIM), {QStringLiteral("--json"), QStringLiteral("--listen"),
                                              QStringLiteral("127.0.0.1:%1").arg(m_simTcpPort)});
    QVERIFY(m_sim->waitForStarted());
    while (!m_sim->canReadLine())
        QVERIFY(m_sim->waitForReadyRead(5000));
    m_simDevice = QJsonDocument::fromJson(m_sim->readLine())
                      .object()
                      .value(QStringLiteral("device"))
                      .toString();
    QVERIFY(!m_simDevice.isEmpty());
    m_simOutput.clear();
    m_folderBefore = QDir::currentPath();
    m_simLink = m_links.path() + QStringLiteral("/unit");
    QFile::remove(m_simLink);
    QVERIFY(QFile::link(m_simDevice, m_simLink));
    startPanel(m_simLink);
}

void SenderThroughPanel::startPanel(
    const QString& device, const std::function<void(const QString& settingsFolder)>& before) {
    m_service.reset();
    m_instance.reset();
    m_fixture.reset();
    m_fixture = std::make_unique<PanelFixture>();
    if (before)
        before(QFileInfo(m_fixture->settingsPath()).absolutePath());
    m_fixture->mapPort(simPort, device);
    m_fixture->writeStartup(QStringLiteral("Zelcomm=%1\n").arg(simPort));
    // The socket's folder is the fixture's own.
    qputenv("XDG_RUNTIME_DIR", QFileInfo(m_fixture->settingsPath()).absolutePath().toLocal8Bit());
    m_fixture->start();
    m_instance = std::make_unique<SingleInstance>(m_fixture->settingsPath());
    QVERIFY(m_instance->claim());
    m_service = std::make_unique<SenderService>(*m_instance, m_fixture->panel().unitLink());
    m_instance->windowShown();
}

void SenderThroughPanel::cleanup() {
    m_service.reset();
    m_instance.reset();
    m_fixture.reset();
    QDir::setCurrent(m_folderBefore);
    m_runAs.clear();
    qunsetenv("VX731K_RUNTIME_BASE");
    qunsetenv("TMPDIR");
    m_sim->terminate();
    m_sim->waitForFinished(5000);
    m_sim.reset();
}

void SenderThroughPanel::serve(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void SenderThroughPanel::startSender(QProcess& sender, const QStringList& arguments,
                                     const QProcessEnvironment& environment) {
    sender.setProcessEnvironment(environment);
    if (m_runAs.isEmpty())
        sender.start(QStringLiteral(VX731K_SEND), arguments);
    else
        sender.start(m_runAs.first(), m_runAs.mid(1) +
                                          QStringList{reachableCopy(QStringLiteral(VX731K_SEND))} +
                                          arguments);
    QVERIFY(sender.waitForStarted());
}

QByteArray SenderThroughPanel::answersOf(QProcess& sender, qsizetype lines) {
    QByteArray out;
    const QDeadlineTimer answered(10000);
    while (out.count('\n') < lines && !answered.hasExpired()) {
        serve(5);
        out += sender.readAllStandardOutput();
    }
    return out;
}

SenderThroughPanel::Result SenderThroughPanel::send(const QStringList& arguments,
                                                    const QByteArray& input,
                                                    const QProcessEnvironment& environment) {
    QProcess sender;
    startSender(sender, arguments, environment);
    if (!input.isNull()) {
        sender.write(input);
        sender.closeWriteChannel();
    }
    const QDeadlineTimer deadline(30000);
    while (sender.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sender.waitForFinished(1);
    }
    if (sender.state() != QProcess::NotRunning) {
        sender.kill();
        sender.waitForFinished();
        return {-1, {}, QStringLiteral("vx731k-send did not finish")};
    }
    return {sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -2,
            QString::fromLocal8Bit(sender.readAllStandardOutput()),
            QString::fromLocal8Bit(sender.readAllStandardError())};
}

QList<QJsonObject> SenderThroughPanel::framesAtTheUnit(int expected, int timeoutMs) {
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(timeoutMs);
    QDeadlineTimer quiet(300);
    while (!deadline.hasExpired() && (frames.size() < expected || !quiet.hasExpired())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_sim->waitForReadyRead(5);
        m_simOutput += m_sim->readAll();
        if (takeSimulatorFrames(m_simOutput, frames))
            quiet.setRemainingTime(300);
    }
    return frames;
}

void SenderThroughPanel::theCronLineGoesThroughThePanel() {
    const QByteArray before = m_fixture->settingsBytes();
    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "jam", "time"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<QJsonObject> frames = framesAtTheUnit(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().value(QStringLiteral("frame")).toString(), "01 05" + trailerHex);
    QCOMPARE(m_fixture->warnings, QStringList());
    QCOMPARE(m_fixture->beeps, 0);
    QCOMPARE(m_fixture->settingsBytes(), before);
}

void SenderThroughPanel::oneSocketWithOrWithoutARuntimeFolder_data() {
    QTest::addColumn<bool>("panelHasIt");
    QTest::addColumn<bool>("senderHasIt");
    // A desktop session sets XDG_RUNTIME_DIR; cron sets none.
    QTest::newRow("panel in a session, sender from cron") << true << false;
    QTest::newRow("panel without, sender in a session") << false << true;
}

void SenderThroughPanel::oneSocketWithOrWithoutARuntimeFolder() {
    QFETCH(bool, panelHasIt);
    QFETCH(bool, senderHasIt);
    // A folder of this test's own stands for /run/user, as pam_systemd makes it.
    QTemporaryDir base;
    const QString runtime = base.path() + u'/' + QString::number(::geteuid());
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));
    qputenv("VX731K_RUNTIME_BASE", base.path().toLocal8Bit());
    m_service.reset();
    m_instance.reset();
    if (panelHasIt)
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    else
        qunsetenv("XDG_RUNTIME_DIR");
    m_instance = std::make_unique<SingleInstance>(m_fixture->settingsPath());
    QVERIFY(m_instance->claim());
    m_service = std::make_unique<SenderService>(*m_instance, m_fixture->panel().unitLink());
    m_instance->windowShown();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (senderHasIt)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    else
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const Result result =
        send({"--port", QStringLiteral("Com%1").arg(simPort), "jam", "time"}, {}, environment);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
}

void SenderThroughPanel::aLongRuntimeFolder_data() {
    QTest::addColumn<int>("length");
    // A socket's path has at most 107 bytes; the socket's own name takes 30 of them.
    QTest::newRow("103 bytes") << 103;
    QTest::newRow("200 bytes") << 200;
}

void SenderThroughPanel::aLongRuntimeFolder() {
    QFETCH(int, length);
    QTemporaryDir base;
    QString runtime = base.path() + u'/';
    runtime += QString(length - runtime.size(), u'r');
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner));
    QTemporaryDir temporary;
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    m_service.reset();
    m_instance.reset();
    m_instance = std::make_unique<SingleInstance>(m_fixture->settingsPath());
    const SingleInstance::Start started = m_instance->start();
    QVERIFY(started.runs);
    QCOMPARE(started.notes.join(u'\n'), QString());
    m_service = std::make_unique<SenderService>(*m_instance, m_fixture->panel().unitLink());
    m_instance->windowShown();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const Result result =
        send({"--port", QStringLiteral("Com%1").arg(simPort), "jam", "time"}, {}, environment);
    qunsetenv("TMPDIR");
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
}

void SenderThroughPanel::modeAndDisplayMoveNothingInTheWindow() {
    P731k& panel = m_fixture->panel();
    const QByteArray before = m_fixture->settingsBytes();
    const int mode = generatorModeList(panel)->listIndex();
    const int hpos = hPositionBar(panel)->value();
    const int window = windowModeList(panel)->listIndex();
    const QString hposShown = hPositionReadout(panel)->text();
    const Result result = send({"--verbose", "mode", "ebu25", "display", "--hpos", "30", "--window",
                                "1", "--port", QStringLiteral("Com%1").arg(simPort)});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    // The printout is the sender's own, as when it opens the device itself.
    QVERIFY2(result.out.startsWith(QStringLiteral("sent mode ebu25: TcMode ")),
             qPrintable(result.out));
    QStringList received;
    for (const QJsonObject& line : framesAtTheUnit(3))
        received << line.value(QStringLiteral("frame")).toString();
    QCOMPARE(received, QStringList({"02 00" + trailerHex, "01 00 0A 01 05 1E 0B" + trailerHex,
                                    "00 0E" + trailerHex}));
    QCOMPARE(generatorModeList(panel)->listIndex(), mode);
    QCOMPARE(hPositionBar(panel)->value(), hpos);
    QCOMPARE(windowModeList(panel)->listIndex(), window);
    QCOMPARE(hPositionReadout(panel)->text(), hposShown);
    QCOMPARE(m_fixture->warnings, QStringList());
    QCOMPARE(m_fixture->settingsBytes(), before);
}

void SenderThroughPanel::anotherPortOrDirectOpensTheDevice() {
    // Com1 is a line the panel does not have open: the sender opens it itself.
    Result result = send({"--port", "Com1", "blank"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(m_fixture->line(1).readExactly(9), QByteArray("\x0C$VX-731K"));
    // --direct on the panel's own port meets the panel's hold on it.
    result = send({"--direct", "--port", QStringLiteral("Com%1").arg(simPort), "run"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("in use by")), qPrintable(result.err));
    QCOMPARE(framesAtTheUnit(0, 400).size(), 0);
}

void SenderThroughPanel::directIsRefusedByEveryNameOfThePanelsDevice_data() {
    QTest::addColumn<bool>("byLink");
    QTest::addColumn<bool>("asNobody");
    // Root passes the kernel's exclusive hold: only the lock of the device keeps it out.
    QTest::newRow("the device's own path") << false << false;
    QTest::newRow("the panel's link") << true << false;
    // An ordinary user meets the hold (EBUSY); the kernel's table of locks shows it held.
    QTest::newRow("another user") << false << true;
}

void SenderThroughPanel::directIsRefusedByEveryNameOfThePanelsDevice() {
    QFETCH(bool, byLink);
    QFETCH(bool, asNobody);
    if (asNobody) {
        if (::geteuid() != 0)
            QSKIP("only root starts the sender as another user");
        QVERIFY(QFile::setPermissions(m_simDevice,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther));
        m_runAs = QStringList{"runuser", "-u", "nobody", "--"};
    }
    const Result result = send({"--direct", "--port", byLink ? m_simLink : m_simDevice, "run"});
    QCOMPARE(result.status, 1);
    // The panel here is this test program, named by what the kernel says it runs; to another
    // user, by the name it gives itself (cut to the kernel's 15 bytes) and by its user, root.
    const QString program = QCoreApplication::applicationFilePath().section(u'/', -1);
    const QString holder = QStringLiteral("in use by %1 (process %2)")
                               .arg(asNobody ? program.left(15) : program,
                                    QString::number(QCoreApplication::applicationPid())) +
                           (asNobody ? QStringLiteral(" of user root") : QString());
    QVERIFY2(result.err.contains(holder), qPrintable(result.err));
    QCOMPARE(framesAtTheUnit(0, 400).size(), 0);
    // --help says so.
    const QString help = send({"--help"}).out;
    QVERIFY2(help.contains(QStringLiteral(
                 "  --direct     open the port itself, never through a running panel; a port\n"
                 "               the panel has open is refused as in use by it\n")),
             qPrintable(help));
}

void SenderThroughPanel::anotherProgramsCloseLeavesTheHoldKept() {
    if (::geteuid() != 0)
        QSKIP("only root opens a terminal held exclusively, as another program's close needs");
    QVERIFY(exclusive(m_simDevice));
    QVERIFY(clearExclusive(m_simDevice));
    QVERIFY(!exclusive(m_simDevice));
    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "run"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
    QVERIFY(exclusive(m_simDevice));
}

void SenderThroughPanel::aRelativePathIsTheSendersOwn_data() {
    QTest::addColumn<bool>("byPorts");
    // The sender's ./unit is another terminal than the simulator's.
    QTest::newRow("--port ./unit, the sender's own") << false;
    // Com4=./unit lies beside the settings file, for the sender as for the panel.
    QTest::newRow("Com4=./unit, the settings file's") << true;
}

void SenderThroughPanel::aRelativePathIsTheSendersOwn() {
    QFETCH(bool, byPorts);
    // The panel's working folder has a ./unit that is the simulator's terminal.
    QVERIFY(QDir::setCurrent(m_links.path()));
    if (byPorts)
        startPanel(QStringLiteral("./unit"), [this](const QString& settingsFolder) {
            QVERIFY(QFile::link(m_simDevice, settingsFolder + QStringLiteral("/unit")));
        });
    QCOMPARE(m_fixture->panel().unitLink().isOpen(), true);
    QTemporaryDir elsewhere;
    QVERIFY(
        QFile::link(m_fixture->line(1).devicePath(), elsewhere.path() + QStringLiteral("/unit")));
    QProcess sender;
    sender.setWorkingDirectory(elsewhere.path());
    startSender(sender,
                {"--port", byPorts ? QStringLiteral("Com%1").arg(simPort) : "./unit", "blank"});
    const QDeadlineTimer deadline(30000);
    while (sender.state() != QProcess::NotRunning && !deadline.hasExpired())
        serve(5);
    QCOMPARE(QString::fromLocal8Bit(sender.readAllStandardError()), QString());
    QCOMPARE(sender.exitCode(), 0);
    QCOMPARE(m_fixture->line(1).readFor(), byPorts ? QByteArray() : QByteArray("\x0C$VX-731K"));
    QCOMPARE(framesAtTheUnit(byPorts ? 1 : 0, 400).size(), byPorts ? 1 : 0);
}

void SenderThroughPanel::aRepointedLinkIsNotThePanelsDevice_data() {
    QTest::addColumn<bool>("byLink");
    QTest::newRow("the link") << true;
    QTest::newRow("the link's new target") << false;
}

void SenderThroughPanel::aRepointedLinkIsNotThePanelsDevice() {
    QFETCH(bool, byLink);
    // The panel keeps the terminal it opened; the link leads elsewhere now.
    const QString newTarget = m_fixture->line(1).devicePath();
    QVERIFY(repoint(m_simLink, newTarget));
    const Result result = send({"--port", byLink ? m_simLink : newTarget, "blank"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(m_fixture->line(1).readExactly(9), QByteArray("\x0C$VX-731K"));
    QCOMPARE(framesAtTheUnit(0, 400).size(), 0);
}

void SenderThroughPanel::aLongPathOpensOrSaysWhatIsWrong_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("said");
    // A path of 251 bytes or more, which would leave QSerialPort no lock file name of 255 bytes;
    // the line's own port takes no lock file.
    QTest::newRow("a link to a terminal") << QStringLiteral("link") << QString();
    QTest::newRow("nothing there") << QString() << QStringLiteral("there is no such device");
    QTest::newRow("a file whose own path is that long")
        << QStringLiteral("file") << QStringLiteral("it is not a serial port");
    // stat(2) and open(2): ENAMETOOLONG for a part of the path longer than NAME_MAX.
    QTest::newRow("a name part of 300 bytes")
        << QStringLiteral("long name") << QString::fromLocal8Bit(strerror(ENAMETOOLONG));
}

void SenderThroughPanel::aLongPathOpensOrSaysWhatIsWrong() {
    QFETCH(QString, what);
    QFETCH(QString, said);
    QTemporaryDir base;
    QString folder = base.path() + u'/' + QString(120, u'd');
    folder += u'/' + QString(120, u'e');
    QVERIFY(QDir().mkpath(folder));
    const QString path =
        folder + u'/' + QString(what == QLatin1String("long name") ? 300 : 40, u'l');
    QVERIFY(path.size() >= 251);
    if (what == QLatin1String("link"))
        QVERIFY(QFile::link(m_fixture->line(1).devicePath(), path));
    if (what == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const Result result = send({"--port", path, "blank"});
    if (said.isEmpty()) {
        QCOMPARE(result.err, QString());
        QCOMPARE(result.status, 0);
        QCOMPARE(m_fixture->line(1).readExactly(9), QByteArray("\x0C$VX-731K"));
        return;
    }
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(said), qPrintable(result.err));
    QVERIFY2(!result.err.contains(QStringLiteral("in use")), qPrintable(result.err));
    if (!what.isEmpty())
        QVERIFY2(!result.err.contains(QStringLiteral("no such device")), qPrintable(result.err));
}

void SenderThroughPanel::everySpellingOfTheServerGoesThroughThePanel_data() {
    QTest::addColumn<QString>("spelling");
    QTest::newRow("scheme in capitals") << QStringLiteral("TCP://127.0.0.1:%1");
    QTest::newRow("host name") << QStringLiteral("tcp://localhost:%1");
    QTest::newRow("port with a leading zero") << QStringLiteral("tcp://127.0.0.1:0%1");
    QTest::newRow("short address") << QStringLiteral("tcp://127.1:%1");
    QTest::newRow("trailing slash") << QStringLiteral("tcp://127.0.0.1:%1/");
}

void SenderThroughPanel::everySpellingOfTheServerGoesThroughThePanel() {
    QFETCH(QString, spelling);
    SKIP_UNLESS_LOCALHOST_RESOLVES(spelling);
    // The simulator serves one client: a sender that connects itself is turned away.
    startPanel(QStringLiteral("tcp://127.0.0.1:%1").arg(m_simTcpPort));
    QCOMPARE(m_fixture->panel().unitLink().openDevice(),
             QStringLiteral("tcp://127.0.0.1:%1").arg(m_simTcpPort));
    const Result result = send({"--port", spelling.arg(m_simTcpPort), "run"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
}

void SenderThroughPanel::framesOfSenderAndPressesNeverInterleave() {
    // 1,800 user-bit presets numbered in turn and 100 display set-ups of two frames: 2,000
    // frames of the sender's, while RUN and SEND DATA are pressed 50 times each.
    QStringList lines;
    QStringList senderFrames;
    for (int i = 0; i < 1900; ++i) {
        if (i % 19 == 0) {
            const int vpos = 1 + i % 58;
            lines << QStringLiteral("display --vpos %1 --hsize 1").arg(vpos);
            senderFrames << QStringLiteral("DisplaySetup vpos=%1").arg(64 - vpos) << "FontMode";
        } else {
            const QString digits = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
            lines << QStringLiteral("user ") + digits;
            senderFrames << QStringLiteral("UserPreset ") + digits;
        }
    }
    QCOMPARE(senderFrames.size(), 2000);
    P731k& panel = m_fixture->panel();
    // The panel's SEND DATA is known by an H size that no line of the stream gives.
    hSizeBar(panel)->setValue(hSizeBar(panel)->value() + 3);
    const int pressedHsize = hSizeBar(panel)->value();
    QProcess sender;
    startSender(sender, {"--port", QStringLiteral("Com%1").arg(simPort), "-"});
    int runs = 0;
    int sends = 0;
    QList<QJsonObject> frames;
    qsizetype written = 0;
    const QDeadlineTimer deadline(60000);
    while (frames.size() < 2150 && !deadline.hasExpired()) {
        if (written < lines.size()) {
            const qsizetype count = std::min<qsizetype>(19, lines.size() - written);
            sender.write((lines.mid(written, count).join(u'\n') + u'\n').toUtf8());
            written += count;
        }
        if (runs < 50) {
            runButton(panel)->click();
            ++runs;
        }
        if (sends < 50 && written > 500) {
            sendDataButton(panel)->click();
            ++sends;
        }
        frames += framesAtTheUnit(0, 1);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    sender.closeWriteChannel();
    // The sender's end waits for the panel's drain, which this process serves.
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        frames += framesAtTheUnit(0, 1);
    QCOMPARE(sender.state(), QProcess::NotRunning);
    QCOMPARE(sender.exitCode(), 0);
    frames += framesAtTheUnit(2150 - frames.size(), 5000);
    QCOMPARE(frames.size(), 2150);
    const QByteArray answers = sender.readAllStandardOutput();
    QCOMPARE(answers.count("ok "), 1900);

    QStringList fromSender;
    int pressedRuns = 0;
    int pressedSends = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QJsonObject& frame = frames.at(i);
        QVERIFY2(!frame.contains(QStringLiteral("invalid")),
                 qPrintable(QJsonDocument(frame).toJson()));
        const QString command = frame.value(QStringLiteral("command")).toString();
        const QJsonObject fields = frame.value(QStringLiteral("fields")).toObject();
        if (command == QLatin1String("RunHold")) {
            ++pressedRuns;
        } else if (command == QLatin1String("UserPreset")) {
            fromSender << command + u' ' + fields.value(QStringLiteral("text")).toString();
        } else if (command == QLatin1String("DisplaySetup")) {
            // Its FontMode frame comes next, whoever sent it.
            QVERIFY(i + 1 < frames.size());
            QCOMPARE(frames.at(i + 1).value(QStringLiteral("command")).toString(),
                     QStringLiteral("FontMode"));
            const int vpos = fields.value(QStringLiteral("vpos")).toInt();
            if (fields.value(QStringLiteral("hsize")).toInt() == pressedHsize) {
                ++pressedSends;
            } else {
                fromSender << QStringLiteral("DisplaySetup vpos=%1").arg(vpos) << "FontMode";
            }
            ++i;
        } else {
            QFAIL(qPrintable(QStringLiteral("a frame nobody sent: ") + command));
        }
    }
    QCOMPARE(pressedRuns, 50);
    QCOMPARE(pressedSends, 50);
    QCOMPARE(fromSender, senderFrames);
    QCOMPARE(m_fixture->warnings, QStringList());
}

void SenderThroughPanel::thePanelClosedUnderAStream() {
    QProcess sender;
    startSender(sender, {"--port", QStringLiteral("Com%1").arg(simPort), "-"});
    sender.write("run\nhold\n");
    QByteArray out = answersOf(sender, 2);
    QCOMPARE(out, QByteArray("ok run\nok hold\n"));
    // The panel closes: its socket and every connection go with it.
    m_service.reset();
    m_instance.reset();
    sender.write("blank\nunblank\n");
    QVERIFY(sender.waitForFinished(5000));
    QCOMPARE(sender.exitCode(), 1);
    out += sender.readAllStandardOutput();
    QCOMPARE(out,
             QByteArray("ok run\nok hold\nerror panel blank was not sent: the panel closed the "
                        "connection\n"));
    const QString err = QString::fromLocal8Bit(sender.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("blank was not sent")), qPrintable(err));
    QCOMPARE(framesAtTheUnit(2).size(), 2);
}

void SenderThroughPanel::theEndOfAStreamWaitsForTheLine() {
    // The unit keeps still: far more than the system's buffers take waits in the panel's queue
    // when the input ends, and the unit goes before it has left.
    constexpr int count = 8000;
    ::kill(static_cast<pid_t>(m_sim->processId()), SIGSTOP);
    QProcess sender;
    startSender(sender, {"--port", QStringLiteral("Com%1").arg(simPort), "-"});
    sender.write(QByteArray("run\n").repeated(count));
    sender.closeWriteChannel();
    QByteArray out;
    const QDeadlineTimer answered(60000);
    while (out.count('\n') < count && sender.state() != QProcess::NotRunning &&
           !answered.hasExpired()) {
        serve(5);
        out += sender.readAllStandardOutput();
    }
    QCOMPARE(out, QByteArray("ok run\n").repeated(count));
    serve(300);
    ::kill(static_cast<pid_t>(m_sim->processId()), SIGKILL);
    const QDeadlineTimer finished(60000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        serve(5);
    QCOMPARE(sender.state(), QProcess::NotRunning);
    const QString err = QString::fromLocal8Bit(sender.readAllStandardError());
    QCOMPARE(sender.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("were not sent")), qPrintable(err));
}

// A playout system's stream is quiet between cues: only a message begun must be whole in time.
void SenderThroughPanel::aStreamMayPauseBetweenLines() {
    QProcess sender;
    startSender(sender, {"--port", QStringLiteral("Com%1").arg(simPort), "-"});
    sender.write("run\n");
    QByteArray out;
    const QDeadlineTimer first(10000);
    while (!out.contains('\n') && !first.hasExpired()) {
        serve(5);
        out += sender.readAllStandardOutput();
    }
    serve(3000);
    sender.write("hold\n");
    sender.closeWriteChannel();
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        serve(5);
    out += sender.readAllStandardOutput();
    QCOMPARE(sender.state(), QProcess::NotRunning);
    QCOMPARE(QString::fromLocal8Bit(sender.readAllStandardError()), QString());
    QCOMPARE(out, QByteArray("ok run\nok hold\n"));
    QCOMPARE(sender.exitCode(), 0);
    QCOMPARE(framesAtTheUnit(2).size(), 2);
}

namespace {
enum class Gone { NumberFree, NumberTaken, LinkAway };
}

void SenderThroughPanel::aPortGoneUnderAStreamIsToldInThePanel_data() {
    QTest::addColumn<Gone>("how");
    // A terminal's number is never the unit's again once it has left: nothing waits for it.
    QTest::newRow("a port named by its terminal's number") << Gone::NumberFree;
    QTest::newRow("a port named by a terminal's number another terminal took") << Gone::NumberTaken;
    // The panel brings a link's device back by itself: the command waits for it until its time
    // has passed.
    QTest::newRow("a link whose device is not back in time") << Gone::LinkAway;
}

void SenderThroughPanel::aPortGoneUnderAStreamIsToldInThePanel() {
    QFETCH(Gone, how);
    const bool byLink = how == Gone::LinkAway;
    const QString named = byLink ? m_simLink : m_simDevice;
    if (!byLink)
        startPanel(m_simDevice);
    // The whole sentence; where another terminal took the number, its start.
    QString reason = QStringLiteral("the panel's port is no longer open.");
    const QString taken = QStringLiteral("the panel has Com%1 (%2) chosen, whose device left, and ")
                              .arg(simPort)
                              .arg(named);
    if (how == Gone::NumberTaken)
        reason = taken;
    if (byLink)
        reason = QStringLiteral("Com%1 (%2) did not open again in time; the panel opens it by "
                                "itself once its device is back.")
                     .arg(simPort)
                     .arg(named);
    QProcess sender;
    startSender(sender, {"--port", QStringLiteral("Com%1").arg(simPort), "-"});
    sender.write("run\n");
    QByteArray out = answersOf(sender, 1);
    QCOMPARE(out, QByteArray("ok run\n"));
    const qsizetype shown = m_fixture->warnings.size();
    // The unit's line goes: a press now would show the panel's box.
    m_sim->kill();
    QVERIFY(m_sim->waitForFinished(5000));
    const QDeadlineTimer gone(10000);
    while (!m_fixture->panel().unitLink().openDevice().isEmpty() && !gone.hasExpired())
        serve(5);
    QCOMPARE(m_fixture->panel().unitLink().openDevice(), QString());
    // The kernel gives the freed number to the next terminal made, here or by another program:
    // the link leads nowhere meanwhile.
    if (byLink)
        QVERIFY(QFile::remove(m_simLink));
    std::vector<std::unique_ptr<PtyLine>> others;
    if (how == Gone::NumberTaken) {
        QTRY_VERIFY(!QFileInfo::exists(m_simDevice));
        while (others.size() < 64 && (others.empty() || others.back()->devicePath() != named))
            others.push_back(std::make_unique<PtyLine>());
        QCOMPARE(others.back()->devicePath(), named);
    }
    sender.write("hold\n");
    const QDeadlineTimer refused(10000);
    while (!out.contains("hold") && !refused.hasExpired()) {
        serve(5);
        out += sender.readAllStandardOutput();
    }
    const QString said = QString::fromLocal8Bit(out);
    const QString notSent = QStringLiteral("ok run\nerror failed hold was not sent: ");
    const bool toldTaken = said.startsWith(notSent + taken) && said.contains(u"another terminal") &&
                           said.count(u'\n') == 2;
    if (how == Gone::NumberTaken)
        QVERIFY2(toldTaken, qPrintable(said));
    else if (how == Gone::NumberFree)
        // Another program's new terminal may take the freed number meanwhile: then it is told.
        QVERIFY2(said == notSent + reason + u'\n' || toldTaken, qPrintable(said));
    else
        QCOMPARE(said, notSent + reason + u'\n');
    if (how == Gone::NumberTaken)
        QCOMPARE(others.back()->readFor(), QByteArray());
    serve(300);
    QStringList boxes = m_fixture->warnings.mid(shown);
    // Where "run" had not left when the unit went, the loss is told first, in a box of its own.
    const QString lossBox =
        QStringLiteral("Com%1 (%2) failed: the device hung up").arg(simPort).arg(named);
    if (!boxes.isEmpty() && boxes.first().startsWith(lossBox))
        boxes.removeFirst();
    const QString holdBox =
        QStringLiteral("\"hold\", was not sent: ") + (toldTaken ? taken : reason);
    // Where another terminal has the number, the watch may tell so in a box of its own too.
    const bool boxesRight =
        (boxes.size() == 1 && boxes.first().contains(holdBox)) ||
        (boxes.size() == 2 && (toldTaken || how == Gone::NumberTaken) &&
         boxes.filter(holdBox).size() == 1 && boxes.filter(u"another terminal").size() == 2);
    QVERIFY2(boxesRight, qPrintable(boxes.join(QStringLiteral(" | "))));
    sender.closeWriteChannel();
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        serve(5);
    QCOMPARE(sender.exitCode(), 1);
}

// The panel's port is a link to the unit's terminal. The unit goes, and comes back on another
// terminal under the link: a command stream's lines wait for the port as a single command's do,
// and go to the unit where the link leads now.
void SenderThroughPanel::aStreamFollowsALinkToItsUnitsNewTerminal() {
    UnitLink& link = m_fixture->panel().unitLink();
    QProcess sender;
    startSender(sender, {"--port", QStringLiteral("Com%1").arg(simPort), "-"});
    sender.write("run\n");
    QByteArray out = answersOf(sender, 1);
    QCOMPARE(out, QByteArray("ok run\n"));
    // The watch does not look until the unit is back where the link leads.
    link.pauseWatch();
    m_sim->kill();
    QVERIFY(m_sim->waitForFinished(5000));
    QTRY_VERIFY(!link.isOpen());
    QTRY_VERIFY(!QFileInfo::exists(m_simDevice));
    sender.write("hold\n");
    serve(100);
    // The kernel gives the lowest free number, likely the old one: a terminal that takes it is
    // kept, and the unit comes back on the next.
    std::unique_ptr<PtyLine> oldNumber;
    auto unit = std::make_unique<PtyLine>();
    if (unit->devicePath() == m_simDevice) {
        oldNumber = std::move(unit);
        unit = std::make_unique<PtyLine>();
    }
    QVERIFY(unit->devicePath() != m_simDevice);
    QVERIFY(repoint(m_simLink, unit->devicePath()));
    link.resumeWatch();
    QCOMPARE(unit->readExactly(10), frame(QByteArray("\x00\x03", 2)));
    sender.write("gen\n");
    QCOMPARE(unit->readExactly(10), frame("\x01\x07"));
    sender.closeWriteChannel();
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        serve(5);
    out += sender.readAllStandardOutput();
    QCOMPARE(out, QByteArray("ok run\nok hold\nok gen\n"));
    QCOMPARE(sender.exitCode(), 0);
    if (oldNumber)
        QCOMPARE(oldNumber->readFor(), QByteArray());
}

void SenderThroughPanel::aStreamAcrossItsDeviceGoingAndComingBack_data() {
    QTest::addColumn<bool>("late");
    QTest::newRow("back within the command's time") << false;
    // A loaded machine: the panel's thread runs again only once the waiting command's time is up,
    // and the watch finds the device back before the command's own timer is served.
    QTest::newRow("back as the command's time runs out") << true;
}

// The unit's device goes under a command stream and comes back where the link leads: every line
// is answered, the one whose time ran out meanwhile with why, and the lines after it reach the
// unit. The panel never closes the stream's connection.
void SenderThroughPanel::aStreamAcrossItsDeviceGoingAndComingBack() {
    QFETCH(bool, late);
    UnitLink& link = m_fixture->panel().unitLink();
    QProcess sender;
    startSender(sender, {"--port", QStringLiteral("Com%1").arg(simPort), "-"});
    sender.write("run\n");
    QByteArray out = answersOf(sender, 1);
    QCOMPARE(out, QByteArray("ok run\n"));
    link.pauseWatch();
    m_sim->kill();
    QVERIFY(m_sim->waitForFinished(5000));
    QTRY_VERIFY(!link.isOpen());
    QTRY_VERIFY(!QFileInfo::exists(m_simDevice));
    QVERIFY(QFile::remove(m_simLink));
    QElapsedTimer written;
    written.start();
    sender.write("hold\n");
    // The command waits in the panel for the port it brings back.
    serve(300);
    QVERIFY(link.bringsBack());
    QCOMPARE(out + sender.readAllStandardOutput(), QByteArray("ok run\n"));
    std::unique_ptr<PtyLine> oldNumber;
    auto unit = std::make_unique<PtyLine>();
    if (unit->devicePath() == m_simDevice) {
        oldNumber = std::move(unit);
        unit = std::make_unique<PtyLine>();
    }
    QVERIFY(QFile::link(unit->devicePath(), m_simLink));
    if (late) {
        // Past the command's 2 s, within the half second more its sender reads an answer.
        QTest::qSleep(static_cast<int>(std::max<qint64>(0, 2300 - written.elapsed())));
        link.resumeWatch();
        // The watch's look, queued, runs ahead of every timer due.
        QCoreApplication::sendPostedEvents();
    } else {
        link.resumeWatch();
    }
    QTRY_VERIFY(link.isOpen());
    // Answered, whatever the line did meanwhile: never a connection closed.
    out += answersOf(sender, 1);
    const QString hold =
        late ? QStringLiteral(
                   "error failed hold was not sent: Com%1 (%2) opened again only after its "
                   "time had run out.\n")
                   .arg(simPort)
                   .arg(m_simLink)
             : QStringLiteral("ok hold\n");
    QCOMPARE(QString::fromLocal8Bit(out), QStringLiteral("ok run\n") + hold);
    sender.write("gen\n");
    QCOMPARE(unit->readExactly(late ? 10 : 20),
             late ? frame("\x01\x07") : frame(QByteArray("\x00\x03", 2)) + frame("\x01\x07"));
    sender.closeWriteChannel();
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        serve(5);
    out += sender.readAllStandardOutput();
    QCOMPARE(QString::fromLocal8Bit(out),
             QStringLiteral("ok run\n") + hold + QStringLiteral("ok gen\n"));
    const QString err = QString::fromLocal8Bit(sender.readAllStandardError());
    QVERIFY2(!err.contains(u"closed the connection"), qPrintable(err));
    QCOMPARE(sender.exitCode(), late ? 1 : 0);
    if (oldNumber)
        QCOMPARE(oldNumber->readFor(), QByteArray());
}

// The operator chooses another port while a command stream runs: its next line goes nowhere,
// and its sender hears which port the panel has now.
void SenderThroughPanel::aStreamAfterTheOperatorChoseAnotherPort() {
    UnitLink& link = m_fixture->panel().unitLink();
    QProcess sender;
    startSender(sender, {"--port", QStringLiteral("Com%1").arg(simPort), "-"});
    sender.write("run\n");
    QByteArray out = answersOf(sender, 1);
    QCOMPARE(out, QByteArray("ok run\n"));
    PtyLine other;
    m_fixture->mapPort(5, other.devicePath());
    bool chosen = false;
    link.choosePort(5, [&](const UnitLink::PortChoice&) { chosen = true; });
    QTRY_VERIFY(chosen);
    QVERIFY(link.isOpen());
    sender.write("hold\n");
    const QDeadlineTimer refused(10000);
    while (!out.contains("hold") && !refused.hasExpired()) {
        serve(5);
        out += sender.readAllStandardOutput();
    }
    QCOMPARE(QString::fromLocal8Bit(out),
             QStringLiteral(
                 "ok run\nerror failed hold was not sent: the panel has Com5 (%1) open now.\n")
                 .arg(other.devicePath()));
    QCOMPARE(other.readFor(), QByteArray());
    sender.closeWriteChannel();
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        serve(5);
    QCOMPARE(sender.exitCode(), 1);
}

void SenderThroughPanel::aSenderWaitsForThePortThePanelBringsBack_data() {
    QTest::addColumn<bool>("opensAgain");
    QTest::addColumn<int>("port");
    QTest::newRow("the port opens again within the command's time") << true << 5;
    QTest::newRow("the command's time passes first") << false << 5;
    QTest::newRow("Com1 opens again within the command's time") << true << 1;
}

// The panel's port is a link whose device went: a sender for it goes through the panel, which
// holds the command until the port is open again or the command's time has passed, and never
// opens the device alongside.
void SenderThroughPanel::aSenderWaitsForThePortThePanelBringsBack() {
    QFETCH(bool, opensAgain);
    QFETCH(int, port);
    const QString label = QStringLiteral("Com%1").arg(port);
    UnitLink& link = m_fixture->panel().unitLink();
    const QString unit = m_fixture->settingsPath() + QStringLiteral(".unit");
    auto first = std::make_unique<PtyLine>();
    QVERIFY(QFile::link(first->devicePath(), unit));
    m_fixture->mapPort(port, unit);
    bool chosen = false;
    link.choosePort(port, [&](const UnitLink::PortChoice&) { chosen = true; });
    QTRY_VERIFY(chosen);
    QVERIFY(link.isOpen());
    first->hangUp();
    QTRY_VERIFY(!link.isOpen());

    // The device is back while the watch does not look: only the sender could take it now.
    link.pauseWatch();
    PtyLine back;
    QVERIFY(QFile::remove(unit));
    QVERIFY(QFile::link(back.devicePath(), unit));
    QProcess sender;
    startSender(sender, {"--port", label, "run"});
    QCOMPARE(back.readFor(400), QByteArray());
    if (opensAgain) {
        link.resumeWatch();
        // The sender may still be starting on a loaded machine.
        QCOMPARE(back.readExactly(10, 10000), frame("\x01\x03"));
        QVERIFY(link.isOpen());
    }
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        serve(5);
    const QString said = QString::fromLocal8Bit(sender.readAllStandardError());
    if (opensAgain) {
        QCOMPARE(said, QString());
        QCOMPARE(sender.exitCode(), 0);
    } else {
        QVERIFY2(said.contains(label + QStringLiteral(" (") + unit +
                               QStringLiteral(") did not open again in time; the panel opens it "
                                              "by itself once its device is back. Nothing was "
                                              "sent.\n")),
                 qPrintable(said));
        QCOMPARE(sender.exitCode(), 1);
        QCOMPARE(back.readFor(), QByteArray());
        link.resumeWatch();
    }
}

// The panel's port names a pseudo-terminal whose unit end closed, and another program's new
// terminal took its number. The panel knows the device behind the name is not the one that left:
// a sender for that port is refused with words saying so and opens nothing itself.
void SenderThroughPanel::aTerminalNumberTakenByAnotherIsRefused() {
    UnitLink& link = m_fixture->panel().unitLink();
    auto first = std::make_unique<PtyLine>();
    const QString number = first->devicePath();
    m_fixture->mapPort(5, number);
    bool chosen = false;
    link.choosePort(5, [&](const UnitLink::PortChoice&) { chosen = true; });
    QTRY_VERIFY(chosen);
    QVERIFY(link.isOpen());
    first->hangUp();
    QTRY_VERIFY(!link.isOpen());
    QTRY_VERIFY(!QFileInfo::exists(number));
    // The kernel gives the lowest free number: the next terminals take it back soon.
    std::vector<std::unique_ptr<PtyLine>> others;
    while (others.size() < 64 && (others.empty() || others.back()->devicePath() != number))
        others.push_back(std::make_unique<PtyLine>());
    PtyLine& stranger = *others.back();
    QCOMPARE(stranger.devicePath(), number);

    QProcess sender;
    startSender(sender, {"--port", "Com5", "run"});
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        serve(5);
    const QString said = QString::fromLocal8Bit(sender.readAllStandardError());
    QCOMPARE(sender.exitCode(), 1);
    QVERIFY2(said.contains(QStringLiteral("Com5 (%1)").arg(number)), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("another terminal")), qPrintable(said));
    QCOMPARE(stranger.readFor(), QByteArray());
    QVERIFY(!link.isOpen());
}

// The senders' commands queue in the panel up to its room, about two minutes of the wire's time,
// and no further than one command past it: a sender's command that finds another's backlog
// taking every room that comes back waits until there is room for it.
void SenderThroughPanel::theSendersQueueStopsAtItsRoom() {
    constexpr qint64 room = 256 * 1024;
    UnitLink& link = m_fixture->panel().unitLink();
    PtyLine far;
    m_fixture->mapPort(5, far.devicePath());
    bool chosen = false;
    link.choosePort(5, [&](const UnitLink::PortChoice&) { chosen = true; });
    QTRY_VERIFY(chosen);
    QVERIFY(link.isOpen());
    const QList<QByteArray> sendData{frame(QByteArray("\x03\x00\x0a\x01\x05\x0a\x0b", 7)),
                                     frame(QByteArray("\x00\x0e", 2))};
    const qint64 batch = sendData.first().size() + sendData.last().size();
    const UnitLink::Owner backlog = link.newOwner();
    const SerialControl& line = *serialControl(m_fixture->panel());
    qint64 queued = 0;
    qint64 most = 0;
    const auto fill = [&] {
        while (link.hasRoom() && queued < 2 * room) {
            QVERIFY(!link.queue(backlog, sendData, [](const Outcome&) {}).failed());
            queued += batch;
            most = std::max(most, line.bytesQueued());
        }
    };
    fill();
    QVERIFY2(!link.hasRoom(), qPrintable(QStringLiteral("%1 bytes queued").arg(queued)));
    QVERIFY2(most >= room && most < room + batch, qPrintable(QString::number(most)));

    // The backlog's turn comes first whenever the line has taken a command of it.
    const QMetaObject::Connection refill = connect(&link, &UnitLink::roomAgain, this, fill);
    QProcess sender;
    startSender(sender, {"--port", "Com5", "run"});
    serve(400);
    QCOMPARE(sender.state(), QProcess::Running);
    QVERIFY2(most < room + batch, qPrintable(QString::number(most)));
    disconnect(refill);
    link.forget(backlog);
    QByteArray arrived;
    const QDeadlineTimer finished(10000);
    while (sender.state() != QProcess::NotRunning && !finished.hasExpired())
        arrived += far.readFor(20);
    arrived += far.readFor();
    QCOMPARE(QString::fromLocal8Bit(sender.readAllStandardError()), QString());
    QCOMPARE(sender.exitCode(), 0);
    QVERIFY(arrived.endsWith(frame("\x01\x03")));
}

void SenderThroughPanel::whatIsToldSentIsWhatArrived_data() {
    QTest::addColumn<bool>("stream");
    // The commands the sender has.
    QTest::addColumn<int>("count");
    // Frames whole at the unit when it goes: 352 frames are over 3 s of the wire's time, late
    // enough for a slow machine to have queued 600 commands; 40 are about a third of a second,
    // far less than handing 3000 commands to the panel takes, even where the unit's end is read
    // late.
    QTest::addColumn<int>("hangUpAfter");
    // Bytes of the next frame read before the unit goes: part of a frame is of no use to it.
    QTest::addColumn<int>("partRead");
    // Whether the sender still hands its commands to the panel when the unit goes.
    QTest::addColumn<bool>("stillQueuing");
    QTest::newRow("a command line") << false << 600 << 352 << 0 << false;
    QTest::newRow("a command stream") << true << 600 << 352 << 0 << false;
    QTest::newRow("a command line still being queued") << false << 3000 << 40 << 0 << true;
    QTest::newRow("a command line, gone within a frame") << false << 600 << 352 << 9 << false;
}

// The unit is unplugged while the panel's queue holds a sender's commands: the sender names as
// sent only commands whose frames reached the unit, all but at most the last two of them, and
// the others as not sent.
void SenderThroughPanel::whatIsToldSentIsWhatArrived() {
    QFETCH(bool, stream);
    QFETCH(int, count);
    QFETCH(int, hangUpAfter);
    QFETCH(int, partRead);
    QFETCH(bool, stillQueuing);
    constexpr qsizetype frameLength = 17;
    StoppingUnit unit;
    QCOMPARE(unit.open(hangUpAfter * frameLength + partRead), nullptr);
    m_fixture->mapPort(simPort, QString::fromStdString(unit.devicePath()));
    bool chosen = false;
    m_fixture->panel().unitLink().choosePort(simPort,
                                             [&](const UnitLink::PortChoice&) { chosen = true; });
    const QDeadlineTimer opened(10000);
    while (!chosen && !opened.hasExpired())
        serve(5);
    QCOMPARE(m_fixture->panel().unitLink().openDevice(), QString::fromStdString(unit.devicePath()));
    QStringList words{"--port", QStringLiteral("Com%1").arg(simPort)};
    QStringList commands;
    QByteArray lines;
    for (int i = 1; i <= count; ++i) {
        commands << QStringLiteral("user %1").arg(i, 8, 10, QChar(u'0'));
        lines += commands.last().toUtf8() + '\n';
        if (!stream)
            words << "user" << QStringLiteral("%1").arg(i, 8, 10, QChar(u'0'));
    }
    if (stream)
        words << "-";
    const Result result = send(words, stream ? lines : QByteArray());
    QVERIFY(unit.hungUp());
    const qsizetype arrived = static_cast<qsizetype>(unit.arrived().size()) / frameLength;
    QCOMPARE(arrived, hangUpAfter);
    QCOMPARE(result.status, 1);
    // The panel took the commands up to the first it refused, once the line had gone, or all.
    qsizetype taken = count;
    for (qsizetype i = 0; i < count && taken == count; ++i)
        if (result.err.contains(commands.at(i) + QStringLiteral(" was not sent: ")))
            taken = i;
    QVERIFY2(stillQueuing == (taken < count), qPrintable(result.err.left(300)));
    // Every command told sent arrived; the bytes told not sent are those of the commands taken
    // that are not told sent.
    const auto toldAsSent = [&](qsizetype sent) {
        if (!result.err.contains(
                QStringLiteral("%1 bytes were not sent.").arg((taken - sent) * frameLength)))
            return false;
        if (stream)
            return result.err.contains(QStringLiteral("Not sent: %1 and the %2 commands after it.")
                                           .arg(commands.at(sent))
                                           .arg(count - sent - 1));
        return result.err.endsWith(QStringLiteral("Sent before the failure: %1.\n")
                                       .arg(commands.first(sent).join(QStringLiteral(", "))));
    };
    // The frames the port held when the line was last seen there may have arrived or not: at
    // most two of those that did are told not sent.
    QVERIFY2(toldAsSent(arrived) || toldAsSent(arrived - 1) || toldAsSent(arrived - 2),
             qPrintable(result.err.right(300)));
}

// The unit stops taking bytes before the sender's last commands, "time now" among them, can
// leave: neither is printed or named as sent.
void SenderThroughPanel::aBlockedLineShowsNoTimeAsSent() {
    constexpr int count = 3000;
    StoppingUnit unit;
    QCOMPARE(unit.open(0, std::chrono::seconds(60)), nullptr);
    m_fixture->mapPort(simPort, QString::fromStdString(unit.devicePath()));
    bool chosen = false;
    m_fixture->panel().unitLink().choosePort(simPort,
                                             [&](const UnitLink::PortChoice&) { chosen = true; });
    const QDeadlineTimer opened(10000);
    while (!chosen && !opened.hasExpired())
        serve(5);
    QStringList words{"--port", QStringLiteral("Com%1").arg(simPort)};
    for (int i = 1; i <= count; ++i)
        words << "user" << QStringLiteral("%1").arg(i, 8, 10, QChar(u'0'));
    words << "time"
          << "now"
          << "run";
    const Result result = send(words);
    QVERIFY(unit.paused());
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains(QStringLiteral("were not sent")),
             qPrintable(result.err.left(400)));
    QVERIFY2(!result.err.contains(QStringLiteral("time now")) &&
                 !result.err.contains(QStringLiteral(", run")),
             qPrintable(result.err.right(200)));
}

void SenderThroughPanel::hostileClients_data() {
    // What a client writes after the hello of a sender on the panel's port, where it gives one
    // ("@hello" stands for it: the simulator's device is known in the test only), the kinds of
    // message the panel answers with, and whether it closes the connection.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("closed");
    const QByteArray hello("@hello");
    const int accepted = int(Kind::Accepted);
    const int refused = int(Kind::Refused);
    QByteArray over("VXS\x01H", 5);
    over += QByteArray("\x00\x01\x00\x00", 4) + QByteArray(70000, 'a');
    QTest::newRow("a length over 64 KiB") << over << QList<int>{} << true;
    QTest::newRow("a truncated request")
        << PanelMessage::encode(Kind::Hello, "/dev/pts/1")->chopped(3) << QList<int>{} << true;
    QTest::newRow("a truncated command after the hello")
        << hello + PanelMessage::encodeCommand({"run"}, noDeadline).chopped(1)
        << QList<int>{accepted} << true;
    QTest::newRow("a command before the hello")
        << PanelMessage::encodeCommand({"run"}, noDeadline) << QList<int>{} << true;
    QTest::newRow("a command that is no list of words")
        << hello + *PanelMessage::encode(Kind::Command, "run") << QList<int>{accepted} << true;
    QTest::newRow("an answer's kind from a client")
        << hello + *PanelMessage::encode(Kind::Sent) << QList<int>{accepted} << true;
    QTest::newRow("an unknown command") << hello + PanelMessage::encodeCommand({"jump"}, noDeadline)
                                        << QList<int>{accepted, refused} << false;
    QTest::newRow("a payload out of range")
        << hello + PanelMessage::encodeCommand({"display", "--hpos", "300"}, noDeadline)
        << QList<int>{accepted, refused} << false;
    QTest::newRow("user bits that are no digits")
        << hello + PanelMessage::encodeCommand({"user", "1234567\x01"}, noDeadline)
        << QList<int>{accepted, refused} << false;
    QTest::newRow("two commands in one")
        << hello + PanelMessage::encodeCommand({"run", "hold"}, noDeadline)
        << QList<int>{accepted, refused} << false;
    QTest::newRow("an option") << hello + PanelMessage::encodeCommand({"--port", "Com1", "run"},
                                                                      noDeadline)
                               << QList<int>{accepted, refused} << false;
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(731);
    for (char& byte : noise)
        byte = static_cast<char>(generator.bounded(256));
    noise[0] = 'x';
    QTest::newRow("1 MiB of random bytes") << noise << QList<int>{} << true;
    QTest::newRow("a client that says nothing") << QByteArray() << QList<int>{} << true;
}

void SenderThroughPanel::hostileClients() {
    QFETCH(QByteArray, request);
    QFETCH(QList<int>, answers);
    QFETCH(bool, closed);
    if (request.startsWith("@hello"))
        request.replace(0, 6, *PanelMessage::encode(Kind::Hello, m_simDevice.toUtf8()));
    QString problem;
    QLocalSocket client;
    client.connectToServer(PanelSocket::serverName(m_fixture->settingsPath(), problem));
    QVERIFY(client.waitForConnected(2000));
    client.write(request);
    PanelMessageReader reader;
    QList<int> said;
    // A connection the panel keeps is left once its answers are in; a closed one ends the wait.
    const QDeadlineTimer deadline(6000);
    while (client.state() == QLocalSocket::ConnectedState && !deadline.hasExpired() &&
           (closed || said.size() < answers.size())) {
        serve(5);
        while (client.bytesAvailable() > 0 && !reader.faulty()) {
            reader.take(client.read(reader.wanted()));
            if (const auto message = reader.next())
                said << int(message->kind);
        }
    }
    QVERIFY(!reader.faulty());
    QCOMPARE(said, answers);
    QCOMPARE(client.state() == QLocalSocket::UnconnectedState, closed);
    client.abort();
    QCOMPARE(framesAtTheUnit(0, 300).size(), 0);
    QCOMPARE(m_fixture->warnings, QStringList());
    // The next real sender is answered.
    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "run"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
}

// A command that reaches the panel once its time is up, as on a machine too loaded to take it
// sooner, goes nowhere; its sender, which reads an answer a little longer, hears why, and its
// connection takes the next command.
void SenderThroughPanel::aCommandPastItsTimeIsAnsweredAndNotWritten() {
    QString problem;
    QLocalSocket client;
    client.connectToServer(PanelSocket::serverName(m_fixture->settingsPath(), problem));
    QVERIFY(client.waitForConnected(2000));
    client.write(*PanelMessage::encode(Kind::Hello, m_simDevice.toUtf8()) +
                 PanelMessage::encodeCommand({"run"}, QDeadlineTimer::current().deadlineNSecs()));
    PanelMessageReader reader;
    QList<PanelMessage::Message> said;
    const auto answered = [&](qsizetype count) {
        const QDeadlineTimer deadline(6000);
        while (client.state() == QLocalSocket::ConnectedState && !deadline.hasExpired() &&
               said.size() < count) {
            serve(5);
            while (client.bytesAvailable() > 0 && !reader.faulty()) {
                reader.take(client.read(reader.wanted()));
                if (const auto message = reader.next())
                    said << *message;
            }
        }
    };
    answered(2);
    QCOMPARE(said.size(), 2);
    QCOMPARE(said.at(0).kind, Kind::Accepted);
    QCOMPARE(said.at(1).kind, Kind::Failed);
    QCOMPARE(PanelMessage::textOf(said.at(1).body),
             QStringLiteral("its time ran out before the panel's line took it."));
    QCOMPARE(framesAtTheUnit(0, 300).size(), 0);
    QTRY_COMPARE(m_fixture->warnings.size(), 1);
    QVERIFY2(m_fixture->warnings.first().contains(
                 u"A command of vx731k-send, \"run\", was not sent: its time ran out"),
             qPrintable(m_fixture->warnings.first()));
    client.write(PanelMessage::encodeCommand({"hold"}, noDeadline));
    answered(3);
    QCOMPARE(said.size(), 3);
    QCOMPARE(said.at(2).kind, Kind::Sent);
    const QList<QJsonObject> frames = framesAtTheUnit(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().value(QStringLiteral("frame")).toString(), "00 03" + trailerHex);
    QVERIFY(client.state() == QLocalSocket::ConnectedState);
}

void SenderThroughPanel::aPanelKilledOrStoppedUnderAStream_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("reason");
    QTest::newRow("killed") << int(SIGKILL) << "the panel closed the connection";
    QTest::newRow("stopped") << int(SIGSTOP) << "the panel did not answer within 2 s";
}

void SenderThroughPanel::aPanelKilledOrStoppedUnderAStream() {
    QFETCH(int, signal);
    QFETCH(QString, reason);
    QTemporaryDir home;
    const QProcessEnvironment environment = ownPanelHome(
        home,
        QStringLiteral("[Ports]\nCom4=%1\n\n[Startup]\nZelcomm=4\n").arg(m_simDevice).toUtf8());
    const QFile settings(home.path() + QStringLiteral("/731k/731k.ini"));
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(QStringLiteral(VX731K_PANEL),
                {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(panel.waitForStarted());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    QString problem;
    const QString socket = PanelSocket::serverName(settings.fileName(), problem);
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(socket).exists(), panel.readAllStandardError().constData(),
                              10000);

    QProcess sender;
    sender.setProcessEnvironment(environment);
    sender.start(QStringLiteral(VX731K_SEND), {"--port", "Com4", "-"});
    QVERIFY(sender.waitForStarted());
    sender.write("run\n");
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += sender.readAllStandardOutput()) == "ok run\n",
                              (out + sender.readAllStandardError()).constData(), 10000);
    ::kill(static_cast<pid_t>(panel.processId()), signal);
    sender.write("hold\nblank\n");
    // Within the 2 s an answer may take, and a little more for the test.
    QVERIFY(sender.waitForFinished(4000));
    QCOMPARE(sender.exitCode(), 1);
    QCOMPARE(sender.readAllStandardOutput(),
             (QStringLiteral("error panel hold was not sent: ") + reason + u'\n').toUtf8());
    const QString err = QString::fromLocal8Bit(sender.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("hold was not sent: ") + reason), qPrintable(err));

    if (signal == SIGSTOP) {
        // A panel that keeps still is absent for a new sender, which says so.
        const QProcess::ProcessState before = panel.state();
        QProcess late;
        late.setProcessEnvironment(environment);
        late.start(QStringLiteral(VX731K_SEND), {"--port", "Com4", "run"});
        QVERIFY(late.waitForFinished(10000));
        QCOMPARE(before, QProcess::Running);
        const QString lateErr = QString::fromLocal8Bit(late.readAllStandardError());
        QVERIFY2(
            lateErr.contains(QStringLiteral("did not answer within 2 s; opening Com4 without it")),
            qPrintable(lateErr));
        QCOMPARE(late.exitCode(), 1); // the stopped panel still holds the port
        // Resumed, the panel writes nothing of a command its sender gave up on.
        ::kill(static_cast<pid_t>(panel.processId()), SIGCONT);
        QCOMPARE(framesAtTheUnit(2, 3000).size(), 1);
        ::kill(static_cast<pid_t>(panel.processId()), SIGKILL);
        panel.waitForFinished(5000);
        return;
    }
    panel.waitForFinished(5000);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
}

void SenderThroughPanel::aPanelLostUnderADrainTellsWhatLeft_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("reason");
    QTest::newRow("killed") << int(SIGKILL) << "the panel closed the connection";
    QTest::newRow("stopped") << int(SIGSTOP) << "the panel did not answer within 2 s";
}

// A stream of 1,000 commands, all queued in a panel whose line runs at the unit's pace, and the
// panel killed or stopped while they leave: the sender names as told to have left only commands
// that reached the unit, and counts the rest as not known to have left.
void SenderThroughPanel::aPanelLostUnderADrainTellsWhatLeft() {
    QFETCH(int, signal);
    QFETCH(QString, reason);
    constexpr int count = 1000;
    constexpr qsizetype frameLength = 17;
    PacedFarEnd unit;
    QCOMPARE(unit.open(), nullptr);
    QTemporaryDir home;
    const QProcessEnvironment environment =
        ownPanelHome(home, QStringLiteral("[Ports]\nCom4=%1\n\n[Startup]\nZelcomm=4\n")
                               .arg(QString::fromStdString(unit.devicePath()))
                               .toUtf8());
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(QStringLiteral(VX731K_PANEL),
                {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(panel.waitForStarted());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    QString problem;
    const QString socket =
        PanelSocket::serverName(home.path() + QStringLiteral("/731k/731k.ini"), problem);
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(socket).exists(), panel.readAllStandardError().constData(),
                              10000);

    QStringList commands;
    QByteArray lines;
    for (int i = 1; i <= count; ++i) {
        commands << QStringLiteral("user %1").arg(i, 8, 10, QChar(u'0'));
        lines += commands.last().toUtf8() + '\n';
    }
    QProcess sender;
    sender.setProcessEnvironment(environment);
    sender.start(QStringLiteral(VX731K_SEND), {"--port", "Com4", "-"});
    QVERIFY(sender.waitForStarted());
    sender.write(lines);
    sender.closeWriteChannel();
    // Well into the drain: the panel has told its progress a few times by then.
    QTRY_VERIFY_WITH_TIMEOUT(unit.bytesRead() >= 300 * frameLength, 30000);
    QCOMPARE(sender.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(panel.processId()), signal);
    QVERIFY(sender.waitForFinished(10000));
    ::kill(static_cast<pid_t>(panel.processId()), SIGKILL);
    panel.waitForFinished(5000);
    // What the panel handed to the terminal still reaches the unit.
    std::size_t before = 0;
    do {
        before = unit.bytesRead();
        QTest::qWait(500);
    } while (unit.bytesRead() != before);

    qsizetype arrived = 0;
    for (const ArrivedFrame& frame : arrivedFrames(unit.arrivals())) {
        QCOMPARE(frame.item.kind, DecodedItem::Kind::Frame);
        QCOMPARE(frame.item.bytes.size(), frameLength);
        ++arrived;
    }
    QCOMPARE(sender.exitCode(), 1);
    QCOMPARE(sender.readAllStandardOutput().count('\n'), count);
    const QString err = QString::fromLocal8Bit(sender.readAllStandardError());
    QVERIFY2(err.contains(reason), qPrintable(err));
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("Told to have left: the first (\\d+) commands, the last "
                                          "of them (user \\d{8})\\. Not known to have left: "
                                          "(user \\d{8}) and the (\\d+) commands after it\\.\n$"))
            .match(err);
    QVERIFY2(told.hasMatch(), qPrintable(err));
    const qsizetype left = told.captured(1).toLongLong();
    QVERIFY2(left > 0 && left <= arrived,
             qPrintable(QStringLiteral("%1 of %2 arrived: %3").arg(arrived).arg(count).arg(err)));
    QCOMPARE(told.captured(2), commands.at(left - 1));
    QCOMPARE(told.captured(3), commands.at(left));
    QCOMPARE(told.captured(4).toLongLong(), count - left - 1);
}

void SenderThroughPanel::anEndingSignalClosesTheDevice_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    for (const auto& [name, number] : {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGINT", SIGINT},
                                       std::pair{"SIGHUP", SIGHUP}}) {
        QTest::addRow("the panel, %s", name) << QStringLiteral(VX731K_PANEL) << number << 0;
        // A stream ended before its end of input: its commands may not all have gone.
        QTest::addRow("a stream's own open, %s", name)
            << QStringLiteral(VX731K_SEND) << number << 128 + number;
    }
}

void SenderThroughPanel::anEndingSignalClosesTheDevice() {
    QFETCH(QString, program);
    QFETCH(int, signal);
    QFETCH(int, status);
    QTemporaryDir home;
    const QProcessEnvironment environment = ownPanelHome(
        home,
        QStringLiteral("[Ports]\nCom4=%1\n\n[Startup]\nZelcomm=4\n").arg(m_simDevice).toUtf8());
    QProcess holder;
    holder.setProcessEnvironment(environment);
    if (program == QLatin1String(VX731K_PANEL))
        holder.start(program, {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    else
        holder.start(program, {"--direct", "--port", "Com4", "-"});
    QVERIFY(holder.waitForStarted());
    // The kernel names the process that holds the device's lock.
    const auto lockedBy = [this] { return DeviceHolder::of(m_simDevice).pid.value_or(0); };
    QTRY_VERIFY2_WITH_TIMEOUT(lockedBy() == holder.processId(),
                              holder.readAllStandardError().constData(), 10000);
    ::kill(static_cast<pid_t>(holder.processId()), signal);
    QVERIFY(holder.waitForFinished(5000));
    QCOMPARE(holder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(holder.exitCode(), status);
    QVERIFY(!DeviceHolder::of(m_simDevice).lockHeld);
    // The device is free for the next opener.
    const Result result = send({"--direct", "--port", m_simDevice, "run"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
}

// The stored port does not open, and the panel waits in its box before its window shows.
void SenderThroughPanel::anEndingSignalDuringTheStartBox() {
    QTemporaryDir home;
    const QProcessEnvironment environment =
        ownPanelHome(home, "[Ports]\nCom4=/dev/vx731k-none\n\n[Startup]\nZelcomm=4\n");
    const QFile settings(home.path() + QStringLiteral("/731k/731k.ini"));
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(QStringLiteral(VX731K_PANEL),
                {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(panel.waitForStarted());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    QString problem;
    const QString socket = PanelSocket::serverName(settings.fileName(), problem);
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(socket).exists(), panel.readAllStandardError().constData(),
                              10000);
    ::kill(static_cast<pid_t>(panel.processId()), SIGTERM);
    const bool ended = panel.waitForFinished(5000);
    if (!ended)
        panel.kill();
    QVERIFY(ended);
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 0);
}

void SenderThroughPanel::aKilledHoldersLineOpensAgain_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("the panel") << QStringLiteral(VX731K_PANEL)
                               << QStringList{QStringLiteral("-platform"),
                                              QStringLiteral("offscreen")};
    QTest::newRow("a stream's own open")
        << QStringLiteral(VX731K_SEND) << QStringList{"--direct", "--port", "Com4", "-"};
}

// The holder of the simulator's terminal is killed, its exclusive hold set: an operator in
// dialout, whom the hold keeps off as it keeps off anyone but root, opens the line again.
void SenderThroughPanel::aKilledHoldersLineOpensAgain() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const group* dialout = ::getgrnam("dialout");
    QVERIFY(dialout);
    const QByteArray device = QFile::encodeName(m_simDevice);
    QCOMPARE(::chown(device.constData(), 0, dialout->gr_gid), 0);
    QCOMPARE(::chmod(device.constData(), 0660), 0);
    QTemporaryDir home;
    QProcessEnvironment environment = ownPanelHome(
        home,
        QStringLiteral("[Ports]\nCom4=%1\n\n[Startup]\nZelcomm=4\n").arg(m_simDevice).toUtf8());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QCOMPARE(
        QProcess::execute(QStringLiteral("chown"),
                          {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), home.path()}),
        0);
    const QStringList operatorRuns{"--reuid=nobody", "--regid=nogroup", "--groups=dialout", "--"};

    QProcess holder;
    holder.setProcessEnvironment(environment);
    holder.start(QStringLiteral("setpriv"),
                 operatorRuns + QStringList{reachableCopy(program)} + arguments);
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(exclusive(m_simDevice), holder.readAllStandardError().constData(),
                              10000);
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(5000));

    QTRY_VERIFY_WITH_TIMEOUT(!exclusive(m_simDevice), 5000);
    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(QStringLiteral("setpriv"),
               operatorRuns + QStringList{reachableCopy(QStringLiteral(VX731K_SEND)), "--direct",
                                          "--port", "Com4", "run"});
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(QString::fromLocal8Bit(next.readAllStandardError()), QString());
    QCOMPARE(next.exitCode(), 0);
    const QList<QJsonObject> frames = framesAtTheUnit(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().value(QStringLiteral("frame")).toString(), "01 03" + trailerHex);
}

QProcessEnvironment SenderThroughPanel::ownPanelHome(const QTemporaryDir& home,
                                                     const QByteArray& settings) {
    m_service.reset();
    m_instance.reset();
    m_fixture.reset();
    QDir(home.path()).mkpath(QStringLiteral("731k"));
    QFile file(home.path() + QStringLiteral("/731k/731k.ini"));
    if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    return environment;
}

QStringList SenderThroughPanel::listenAgain() {
    m_service.reset();
    m_instance.reset();
    m_instance = std::make_unique<SingleInstance>(m_fixture->settingsPath());
    const SingleInstance::Start started = m_instance->start();
    m_service = std::make_unique<SenderService>(*m_instance, m_fixture->panel().unitLink());
    m_instance->windowShown();
    return started.notes;
}

namespace {
enum class Squat { OpenToAll, Closed, Link };
} // namespace

void SenderThroughPanel::aSquattedFolderLeavesTheSenderReachingThePanel_data() {
    QTest::addColumn<Squat>("squat");
    // What another user made first at the name the panel and the sender look for in the temporary
    // folder, with no XDG_RUNTIME_DIR and no /run/user folder (su, a kiosk, a VNC set-up).
    QTest::newRow("a folder open to all") << Squat::OpenToAll;
    QTest::newRow("a folder of mode 0700") << Squat::Closed;
    QTest::newRow("a link to a folder of the user's") << Squat::Link;
}

void SenderThroughPanel::aSquattedFolderLeavesTheSenderReachingThePanel() {
    QFETCH(Squat, squat);
    if (::geteuid() != 0)
        QSKIP("only root makes a folder another user's");
    constexpr uid_t squatter = 65534; // nobody
    QTemporaryDir temporary;
    QTemporaryDir noSessions;
    // As /tmp is.
    QCOMPARE(::chmod(QFile::encodeName(temporary.path()).constData(), 01777), 0);
    const QByteArray name = QFile::encodeName(temporary.path() + QStringLiteral("/vx731k-panel-") +
                                              QString::number(::geteuid()));
    switch (squat) {
    case Squat::OpenToAll:
    case Squat::Closed: {
        const mode_t mode = squat == Squat::OpenToAll ? 0777 : 0700;
        QCOMPARE(::mkdir(name.constData(), mode), 0);
        QCOMPARE(::chmod(name.constData(), mode), 0);
        QCOMPARE(::chown(name.constData(), squatter, squatter), 0);
        break;
    }
    case Squat::Link: {
        const QByteArray own = QFile::encodeName(temporary.path() + QStringLiteral("/own"));
        QCOMPARE(::mkdir(own.constData(), 0700), 0);
        QCOMPARE(::symlink(own.constData(), name.constData()), 0);
        QCOMPARE(::lchown(name.constData(), squatter, squatter), 0);
        break;
    }
    }
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    qputenv("VX731K_RUNTIME_BASE", noSessions.path().toLocal8Bit());
    const QStringList notes = listenAgain();
    QCOMPARE(notes.join(u'\n'), QString());

    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "jam", "time"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
    QCOMPARE(m_fixture->warnings, QStringList());
    // Nothing went into the squatter's folder.
    if (squat != Squat::Closed)
        QCOMPARE(QDir(QFile::decodeName(name))
                     .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
}

void SenderThroughPanel::aSquattedFolderBetweenOrdinaryUsers() {
    if (::geteuid() != 0)
        QSKIP("only root starts programs as other users");
    // The programs run as nobody in dialout; another user, who needs no name, made nobody's
    // folder in the temporary folder first, open to all.
    constexpr uid_t user = 65534;
    constexpr uid_t squatter = 64999;
    m_service.reset();
    m_instance.reset();
    m_fixture.reset();
    QVERIFY(QFile::setPermissions(m_simDevice, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther |
                                                   QFileDevice::WriteOther));
    QTemporaryDir base;
    QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0711), 0);
    const QString temporary = base.path() + QStringLiteral("/tmp");
    QCOMPARE(::mkdir(QFile::encodeName(temporary).constData(), 01777), 0);
    QCOMPARE(::chmod(QFile::encodeName(temporary).constData(), 01777), 0);
    const QByteArray squatted =
        QFile::encodeName(temporary + QStringLiteral("/vx731k-panel-") + QString::number(user));
    QCOMPARE(::mkdir(squatted.constData(), 0777), 0);
    QCOMPARE(::chmod(squatted.constData(), 0777), 0);
    QCOMPARE(::chown(squatted.constData(), squatter, squatter), 0);
    const QString config = base.path() + QStringLiteral("/config");
    QVERIFY(QDir().mkpath(config + QStringLiteral("/731k")));
    QFile settings(config + QStringLiteral("/731k/731k.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[Ports]\nCom%1=%2\n\n[Startup]\nZelcomm=%1\n")
                       .arg(simPort)
                       .arg(m_simDevice)
                       .toUtf8());
    settings.close();
    for (const QString& path : {config, config + QStringLiteral("/731k"), settings.fileName()})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), user, 65534), 0);
    QTemporaryDir noSessions;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("VX731K_RUNTIME_BASE"), noSessions.path());
    m_runAs = QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--groups=dialout", "--"};

    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(m_runAs.first(),
                m_runAs.mid(1) + QStringList{reachableCopy(QStringLiteral(VX731K_PANEL)),
                                             QStringLiteral("-platform"),
                                             QStringLiteral("offscreen")});
    QVERIFY(panel.waitForStarted());
    const auto listening = [&temporary] {
        for (const QString& name :
             QDir(temporary).entryList({QStringLiteral("vx731k-panel-*")}, QDir::Dirs))
            if (!QDir(temporary + u'/' + name)
                     .entryList({QStringLiteral("vx731k-panel-*")}, QDir::System)
                     .isEmpty())
                return name;
        return QString();
    };
    // Everything the panel says on stderr, kept across the looks.
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT(!listening().isEmpty(),
                              (said += panel.readAllStandardError()).constData(), 10000);
    // In a folder of nobody's own beside the squatted one.
    const QString folder = listening();
    QVERIFY2(folder.startsWith(QFile::decodeName(squatted).section(u'/', -1) + u'-'),
             qPrintable(folder));
    const Result result =
        send({"--port", QStringLiteral("Com%1").arg(simPort), "jam", "time"}, {}, environment);
    ::kill(static_cast<pid_t>(panel.processId()), SIGTERM);
    QVERIFY(panel.waitForFinished(5000));
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
    said += panel.readAllStandardError();
    // Qt's own word that it makes a runtime folder of its own in the temporary folder, where
    // XDG_RUNTIME_DIR is not set, is none of the panel's.
    QStringList lines = QString::fromLocal8Bit(said).split(u'\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) {
        return line.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
    });
    QCOMPARE(lines, QStringList());
}

void SenderThroughPanel::theWindowTellsWhenSendersCannotReachIt() {
    // No folder only this user can enter is to be had: the temporary folder is not there.
    QTemporaryDir base;
    const QString missing = base.path() + QStringLiteral("/gone");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", missing.toLocal8Bit());
    qputenv("VX731K_RUNTIME_BASE", base.path().toLocal8Bit());
    QVERIFY(!listenAgain().isEmpty());
    serve(300);
    QCOMPARE(m_fixture->warnings.size(), 1);
    const QString told = m_fixture->warnings.first();
    QVERIFY2(told.startsWith(QStringLiteral("vx731k-send cannot reach this panel: ")) &&
                 told.contains(missing),
             qPrintable(told));

    // The sender says why it found no panel, then meets the panel's hold on the port.
    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "run"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("no panel running with ") +
                                 m_fixture->settingsPath() + QStringLiteral(" can be reached: ")) &&
                 result.err.contains(missing),
             qPrintable(result.err));
    QCOMPARE(framesAtTheUnit(0, 400).size(), 0);
}

void SenderThroughPanel::anotherUsersListenerIsNoPanel() {
    if (::geteuid() != 0)
        QSKIP("only root starts the sender as another user");
    // No panel runs: the unit's terminal is free for the sender's own open.
    m_service.reset();
    m_instance.reset();
    m_fixture.reset();
    QVERIFY(QFile::setPermissions(m_simDevice, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther |
                                                   QFileDevice::WriteOther));
    // The sender is nobody, whose XDG_RUNTIME_DIR is its own; root listens at the name there.
    constexpr uid_t sender = 65534;
    QTemporaryDir base;
    QCOMPARE(::chmod(QFile::encodeName(base.path()).constData(), 0711), 0);
    const QString runtime = base.path() + QStringLiteral("/run");
    QCOMPARE(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    QCOMPARE(::chown(QFile::encodeName(runtime).constData(), sender, sender), 0);
    const QString config = base.path() + QStringLiteral("/config");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // The name the sender finds, as that user finds it.
    QString problem;
    QCOMPARE(::seteuid(sender), 0);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    const QString name =
        PanelSocket::serverName(config + QStringLiteral("/731k/731k.ini"), problem);
    QCOMPARE(::seteuid(0), 0);
    QCOMPARE(problem, QString());
    QVERIFY(name.startsWith(runtime + u'/'));

    // A fake panel that takes every command and answers it sent.
    QLocalServer fake;
    fake.setSocketOptions(QLocalServer::WorldAccessOption);
    QVERIFY(fake.listen(name));
    int requests = 0;
    connect(&fake, &QLocalServer::newConnection, &fake, [&fake, &requests] {
        while (QLocalSocket* socket = fake.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, socket, [socket, &requests] {
                const QByteArray request = socket->readAll();
                ++requests;
                socket->write(
                    *PanelMessage::encode(request.contains('H') ? Kind::Accepted : Kind::Sent));
            });
        }
    });

    m_runAs = QStringList{"runuser", "-u", "nobody", "--"};
    const Result result = send({"--port", m_simDevice, "jam", "time"}, {}, environment);
    QVERIFY2(result.err.contains(name + QStringLiteral(" belongs to user 0, not to this user")),
             qPrintable(result.err));
    QCOMPARE(result.status, 0);
    QCOMPARE(requests, 0);
    // The sender's own open sent it.
    const QList<QJsonObject> frames = framesAtTheUnit(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().value(QStringLiteral("frame")).toString(), "01 05" + trailerHex);
}

namespace {
// A low limit of open files for the test's process, the panel's, standing for the usual 1,024,
// so that a test passes it with few connections; the limit before comes back at its end.
auto lowFileLimit() {
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    rlimit low = before;
    low.rlim_cur = 256;
    const bool set = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    if (!set)
        qFatal("the test cannot lower its open-files limit");
    return qScopeGuard([before] { ::setrlimit(RLIMIT_NOFILE, &before); });
}
} // namespace

void SenderThroughPanel::startHolder(QProcess& holder) {
    QString problem;
    const QString socket = PanelSocket::serverName(m_fixture->settingsPath(), problem);
    QVERIFY(!socket.isEmpty());
    holder.start(QStringLiteral(HOLD_CONNECTIONS), {socket, m_simDevice});
    QVERIFY(holder.waitForStarted());
}

void SenderThroughPanel::aFailedAcceptLeavesTheServiceServing() {
    const auto restore = lowFileLimit();
    QVERIFY(listenAgain().isEmpty());
    QProcess holder;
    startHolder(holder);
    // The panel out of files: its accepts fail while connections wait.
    std::vector<int> filling;
    for (int handle; (handle = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filling.push_back(handle);
    QCOMPARE(errno, EMFILE);
    holder.write("unanswered 3\n");
    serve(500);
    for (const int handle : filling)
        ::close(handle);
    QByteArray made;
    const QDeadlineTimer connected(10000);
    while (!made.contains("made") && !connected.hasExpired()) {
        serve(5);
        made += holder.readAllStandardOutput();
    }
    QVERIFY2(made.contains("made"), made.constData());
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));

    // The next sender is served.
    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "jam", "time"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
    QCOMPARE(m_fixture->warnings, QStringList());
}

void SenderThroughPanel::aSenderBeyondTheMostServedIsToldWhy() {
    const auto restore = lowFileLimit();
    QVERIFY(listenAgain().isEmpty());
    // Streams that stay connected, more than the panel serves at once.
    QProcess holder;
    startHolder(holder);
    constexpr int asked = 180;
    holder.write(QByteArray("answered ") + QByteArray::number(asked) + '\n');
    QByteArray lines;
    const QDeadlineTimer answered(30000);
    while (lines.count('\n') < asked && !answered.hasExpired()) {
        serve(5);
        lines += holder.readAllStandardOutput();
    }
    const QList<QByteArray> answers = lines.trimmed().split('\n');
    QCOMPARE(answers.size(), asked);
    const int most = int(answers.count("accepted"));
    QVERIFY2(most > 0 && most < asked, (QByteArray::number(most) + " accepted").constData());
    const QString full = QStringLiteral("the panel serves %1 senders already, the most it takes "
                                        "at once; send again once one of them has ended.")
                             .arg(most);
    QCOMPARE(answers.count("withheld " + full.toUtf8()), asked - most);

    // A sender beyond them is told why, and opens nothing.
    const Result refused = send({"--port", QStringLiteral("Com%1").arg(simPort), "run"});
    QCOMPARE(refused.status, 1);
    // One sentence after another, as the operator reads them.
    QVERIFY2(refused.err.contains(QStringLiteral("Cannot send to Com%1: ").arg(simPort) + full +
                                  QStringLiteral(" Nothing was sent.")),
             qPrintable(refused.err));
    QCOMPARE(framesAtTheUnit(0, 400).size(), 0);

    // Once the streams end, the next sender is served.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    serve(500);
    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "jam", "time"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(framesAtTheUnit(1).size(), 1);
}

void SenderThroughPanel::thePanelRaisesItsFileLimit() {
    QTemporaryDir home;
    const QProcessEnvironment environment = ownPanelHome(home, "[Startup]\nZelcomm=4\n");
    QProcess panel;
    panel.setProcessEnvironment(environment);
    // Started with the usual soft limit below a hard one.
    panel.setChildProcessModifier([] {
        const rlimit limit{256, 4096};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    panel.start(QStringLiteral(VX731K_PANEL),
                {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(panel.waitForStarted());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    QString problem;
    const QString socket =
        PanelSocket::serverName(home.path() + QStringLiteral("/731k/731k.ini"), problem);
    QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(socket).exists(), panel.readAllStandardError().constData(),
                              10000);
    rlimit limit{};
    const bool read =
        ::prlimit(static_cast<pid_t>(panel.processId()), RLIMIT_NOFILE, nullptr, &limit) == 0;
    ::kill(static_cast<pid_t>(panel.processId()), SIGTERM);
    QVERIFY(panel.waitForFinished(5000));
    QVERIFY(read);
    QCOMPARE(limit.rlim_cur, rlim_t{4096});
}

void SenderThroughPanel::aListenerThatClosesAtOnceIsTold() {
    // In the panel's place, a listener that takes each connection and closes it unanswered, as a
    // panel out of files or another user's panel does.
    m_service.reset();
    m_instance.reset();
    QString problem;
    const QString name = PanelSocket::serverName(m_fixture->settingsPath(), problem);
    QLocalServer closing;
    QVERIFY(closing.listen(name));
    connect(&closing, &QLocalServer::newConnection, &closing, [&closing] {
        while (QLocalSocket* socket = closing.nextPendingConnection())
            socket->abort();
    });
    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "run"});
    QVERIFY2(result.err.contains(QStringLiteral("no panel running with ") +
                                 m_fixture->settingsPath() +
                                 QStringLiteral(" can be reached: the panel closed the connection; "
                                                "opening Com%1 without it")
                                     .arg(simPort)),
             qPrintable(result.err));
    // The test's panel holds the port still.
    QCOMPARE(result.status, 1);
    QCOMPARE(framesAtTheUnit(0, 400).size(), 0);
}

namespace {
// The test's own descriptor that listens in the folder of path: there, or at a name it was bound
// at before it was moved there (QLocalServer binds in a hidden folder beside it, then renames).
int listenerAt(const QString& path) {
    const QByteArray native = QFile::encodeName(QFileInfo(path).absolutePath() + u'/');
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System)) {
        const int handle = entry.toInt();
        sockaddr_un address{};
        socklen_t length = sizeof address;
        int listens = 0;
        socklen_t size = sizeof listens;
        if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sun_family == AF_UNIX && QByteArray(address.sun_path).startsWith(native) &&
            ::getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listens, &size) == 0 && listens)
            return handle;
    }
    return -1;
}
} // namespace

void SenderThroughPanel::aBrokenListenerListensAgainOrIsTold_data() {
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("it listens again") << false;
    // A folder now stands at the socket's name: nothing can listen there.
    QTest::newRow("it cannot") << true;
}

void SenderThroughPanel::aBrokenListenerListensAgainOrIsTold() {
    QFETCH(bool, nameTaken);
    QString problem;
    const QString name = PanelSocket::serverName(m_fixture->settingsPath(), problem);
    const int listening = listenerAt(name);
    QVERIFY(listening >= 0);
    if (nameTaken) {
        QVERIFY(QFile::remove(name));
        QVERIFY(QDir().mkdir(name));
    }
    // Its accept fails in a way that does not pass (ENOTSOCK).
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QCOMPARE(::dup2(null, listening), listening);
    ::close(null);
    serve(300);
    const Result result = send({"--port", QStringLiteral("Com%1").arg(simPort), "jam", "time"});
    if (nameTaken) {
        QCOMPARE(m_fixture->warnings.size(), 1);
        const QString told = m_fixture->warnings.first();
        QVERIFY2(told.startsWith(QStringLiteral("vx731k-send cannot reach this panel: ") + name +
                                 QStringLiteral(" takes no socket any more")),
                 qPrintable(told));
        QCOMPARE(result.status, 1);
        QVERIFY(QDir().rmdir(name));
    } else {
        QCOMPARE(m_fixture->warnings, QStringList());
        QCOMPARE(result.err, QString());
        QCOMPARE(result.status, 0);
        QCOMPARE(framesAtTheUnit(1).size(), 1);
    }
}

QTEST_MAIN(SenderThroughPanel)
#include "tst_sender_panel.moc"
