// SPDX-License-Identifier: MIT
// vx731k-send against vx731k-sim: every command's frames, usage errors that send nothing, a port
// that does not open, a long queue drained before exit and "time now" landing on its second.
#include "support/FakeDeviceServer.h"
#include "support/SimulatorFrames.h"
#include "support/StoppingUnit.h"
#include "terminal/PseudoTerminal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

class Sender : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eachCommandSendsItsFrames_data();
    void eachCommandSendsItsFrames();
    void aRelativePathIsFromTheWorkingFolder_data();
    void aRelativePathIsFromTheWorkingFolder();
    void usageErrorsSendNothing_data();
    void usageErrorsSendNothing();
    void storedPortAndSettingsServe();
    void aPortThatDoesNotOpen();
    void aLongQueueIsDrainedBeforeExit();
    void timeNowLandsOnItsSecond();
    void dryRunSendsNothing();
    void optionsAroundTheCommands_data();
    void optionsAroundTheCommands();
    void helpAfterTheLastCommand();
    void simulatorKeepsAFixedName();
    void simulatorShowsTheReadouts_data();
    void simulatorShowsTheReadouts();
    void networkPortThroughTheSimulator();
    void aServerThatClosesEarlyIsNoSuccess();
    void aServerThatStallsAndResetsIsAFailure();
    void aServerInUseSaysSo();
    void commandStreamAnswersEachLine_data();
    void commandStreamAnswersEachLine();
    void aFailedSendLeavesTheStreamGoing();
    void aStreamFollowsItsDeviceBack();
    void anUnpluggedUnitIsToldCommandByCommand();
    void aStreamTellsItsLossOnce();
    void aUnitThatStopsReadingFailsTheSend();
    void aSignalBeforeTheStreamReadsAgain_data();
    void aSignalBeforeTheStreamReadsAgain();

private:
    struct Result {
        int status;
        QString out;
        QString err;
    };
    // folder: the sender's working folder, when not this one's.
    Result send(const QStringList& arguments, const QByteArray& input = {},
                const QString& folder = {});
    // The JSON lines the simulator printed for frames, once it has been quiet for a while.
    QList<QJsonObject> framesReceived(int expected, int timeoutMs = 5000);
    void writeSettings(const QByteArray& contents);
    QByteArray settingsBytes() const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_sim;
    QString m_device;
    QByteArray m_simOutput;
};

namespace {
const QString trailerHex = QStringLiteral("24 56 58 2D 37 33 31 4B");

QStringList hexFrames(const QStringList& payloadAndCode) {
    QStringList frames;
    for (const QString& start : payloadAndCode)
        frames << start + u' ' + trailerHex;
    return frames;
}
} // namespace

void Sender::init() {
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("731k")));
    m_sim = std::make_unique<QProcess>();
    m_sim->start(QStringLiteral(VX731K_SIM), {QStringLiteral("--json")});
    QVERIFY(m_sim->waitForStarted());
    QVERIFY(m_sim->waitForReadyRead(5000));
    while (!m_sim->canReadLine())
        QVERIFY(m_sim->waitForReadyRead(5000));
    const QJsonObject first = QJsonDocument::fromJson(m_sim->readLine()).object();
    m_device = first.value(QStringLiteral("device")).toString();
    QVERIFY(!m_device.isEmpty());
    m_simOutput.clear();
    writeSettings(QStringLiteral("[Ports]\nCom2=%1\n").arg(m_device).toUtf8());
}

void Sender::cleanup() {
    m_sim->terminate();
    m_sim->waitForFinished(5000);
    m_sim.reset();
    m_home.reset();
}

void Sender::writeSettings(const QByteArray& contents) {
    QFile file(m_home->path() + QStringLiteral("/731k/731k.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

QByteArray Sender::settingsBytes() const {
    QFile file(m_home->path() + QStringLiteral("/731k/731k.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Sender::Result Sender::send(const QStringList& arguments, const QByteArray& input,
                            const QString& folder) {
    QProcess sender;
    if (!folder.isEmpty())
        sender.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
    sender.setProcessEnvironment(environment);
    sender.start(QStringLiteral(VX731K_SEND), arguments);
    if (!input.isNull()) {
        sender.write(input);
        sender.closeWriteChannel();
    }
    // The simulator's printout is taken in meanwhile, so that a full pipe never stalls it.
    QDeadlineTimer deadline(60000);
    // Events run meanwhile may take the end in, which waitForFinished then no longer reports.
    while (sender.state() != QProcess::NotRunning && !sender.waitForFinished(5)) {
        if (deadline.hasExpired())
            return {-1, {}, QStringLiteral("vx731k-send did not finish")};
        m_sim->waitForReadyRead(5);
        m_simOutput += m_sim->readAll();
        // Fake device servers of the test's own serve meanwhile.
        QCoreApplication::processEvents();
    }
    const int status = sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -2;
    return {status, QString::fromLocal8Bit(sender.readAllStandardOutput()),
            QString::fromLocal8Bit(sender.readAllStandardError())};
}

QList<QJsonObject> Sender::framesReceived(int expected, int timeoutMs) {
    QList<QJsonObject> frames;
    QDeadlineTimer deadline(timeoutMs);
    // After the expected count, a short quiet spell shows that nothing more arrives.
    QDeadlineTimer quiet(300);
    while (!deadline.hasExpired() && (frames.size() < expected || !quiet.hasExpired())) {
        m_sim->waitForReadyRead(20);
        m_simOutput += m_sim->readAll();
        if (takeSimulatorFrames(m_simOutput, frames))
            quiet.setRemainingTime(300);
    }
    return frames;
}

void Sender::eachCommandSendsItsFrames_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("frames");
    QTest::newRow("run") << QStringList{"run"} << hexFrames({"01 03"});
    QTest::newRow("hold") << QStringList{"hold"} << hexFrames({"00 03"});
    QTest::newRow("gen") << QStringList{"gen"} << hexFrames({"01 07"});
    QTest::newRow("read") << QStringList{"read"} << hexFrames({"00 07"});
    QTest::newRow("regen on is 0") << QStringList{"regen", "on"} << hexFrames({"00 04"});
    QTest::newRow("regen off is 1") << QStringList{"regen", "off"} << hexFrames({"01 04"});
    QTest::newRow("mode by name") << QStringList{"mode", "film23.97"} << hexFrames({"00 00"});
    QTest::newRow("mode film24") << QStringList{"mode", "film24"} << hexFrames({"01 00"});
    QTest::newRow("mode ebu25") << QStringList{"mode", "ebu25"} << hexFrames({"02 00"});
    QTest::newRow("mode smpte29.97") << QStringList{"mode", "smpte29.97"} << hexFrames({"03 00"});
    QTest::newRow("mode by number") << QStringList{"mode", "4"} << hexFrames({"04 00"});
    QTest::newRow("time with colons")
        << QStringList{"time", "23:59:59:29"} << hexFrames({"32 33 35 39 35 39 32 39 01"});
    QTest::newRow("time as digits")
        << QStringList{"time", "00000000"} << hexFrames({"30 30 30 30 30 30 30 30 01"});
    QTest::newRow("user") << QStringList{"user", "99999999"}
                          << hexFrames({"39 39 39 39 39 39 39 39 02"});
    QTest::newRow("jam time") << QStringList{"jam", "time"} << hexFrames({"01 05"});
    QTest::newRow("jam user") << QStringList{"jam", "user"} << hexFrames({"00 05"});
    QTest::newRow("clear time") << QStringList{"clear", "time"} << hexFrames({"01 06"});
    QTest::newRow("clear user") << QStringList{"clear", "user"} << hexFrames({"00 06"});
    QTest::newRow("blank") << QStringList{"blank"} << hexFrames({"0C"});
    QTest::newRow("unblank") << QStringList{"unblank"} << hexFrames({"0D"});
    QTest::newRow("defaults") << QStringList{"defaults"} << hexFrames({"0A"});
    QTest::newRow("display, first-run values")
        << QStringList{"display"} << hexFrames({"03 00 0A 01 05 0A 0B", "00 0E"});
    QTest::newRow("display, every field as the readouts show it")
        << QStringList{"display", "--window", "1",      "--mode", "stacked",
                       "--hpos",  "194",      "--vpos", "58",     "--hsize",
                       "12",      "--vsize",  "3",      "--font", "block"}
        << hexFrames({"01 01 06 03 0F C2 0B", "01 0E"});
    QTest::newRow("display, lowest readouts, names with =")
        << QStringList{"display",     "--window=transparent",
                       "--mode=user", "--hpos=1",
                       "--vpos=1",    "--hsize=1",
                       "--vsize=1",   "--font=normal"}
        << hexFrames({"00 03 3F 01 04 01 0B", "00 0E"});
    QTest::newRow("display, side by side up to 123")
        << QStringList{"display", "--mode", "side-by-side", "--hpos", "123"}
        << hexFrames({"03 00 0A 01 05 7B 0B", "00 0E"});
    QTest::newRow("several commands in one open, in order")
        << QStringList{"hold", "time", "10:00:00:00", "run", "blank"}
        << hexFrames({"00 03", "31 30 30 30 30 30 30 30 01", "01 03", "0C"});
}

void Sender::eachCommandSendsItsFrames() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, frames);
    const Result result = send(QStringList{"--port", m_device} + arguments);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QStringList received;
    for (const QJsonObject& line : framesReceived(frames.size()))
        received << line.value(QStringLiteral("frame")).toString();
    QCOMPARE(received, frames);
}

void Sender::aRelativePathIsFromTheWorkingFolder_data() {
    QTest::addColumn<QString>("port");
    QTest::newRow("with a folder") << "run/unit";
    QTest::newRow("from here") << "./run/unit";
}

// Only a name without a folder lies under /dev; any other relative path is the sender's own.
void Sender::aRelativePathIsFromTheWorkingFolder() {
    QFETCH(QString, port);
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("run")));
    QVERIFY(QFile::link(m_device, m_home->filePath(QStringLiteral("run/unit"))));
    const Result result = send({"--direct", "--port", port, "run"}, {}, m_home->path());
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<QJsonObject> received = framesReceived(1);
    QCOMPARE(received.size(), 1);
}

void Sender::usageErrorsSendNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("no command") << QStringList{} << "no command";
    QTest::newRow("unknown word after a good one") << QStringList{"run", "jump"} << "\"jump\"";
    QTest::newRow("hour 24") << QStringList{"run", "time", "24:00:00:00"} << "\"24:00:00:00\"";
    QTest::newRow("frame 30") << QStringList{"time", "00:00:00:30"} << "23:59:59:29";
    QTest::newRow("minute 60") << QStringList{"time", "00600000"} << "\"00600000\"";
    QTest::newRow("seven digits") << QStringList{"time", "1234567"} << "\"1234567\"";
    QTest::newRow("user bits with a letter") << QStringList{"user", "1234567a"} << "eight digits";
    QTest::newRow("user bits with colons")
        << QStringList{"user", "12:34:56:78"} << "\"12:34:56:78\"";
    QTest::newRow("time missing") << QStringList{"run", "time"} << "time needs";
    QTest::newRow("regen maybe") << QStringList{"regen", "maybe"} << "on|off";
    QTest::newRow("mode 5") << QStringList{"mode", "5"} << "film23.97";
    QTest::newRow("jam both") << QStringList{"jam", "both"} << "\"both\" is not one of";
    QTest::newRow("hpos over 123 side by side")
        << QStringList{"display", "--mode", "0", "--hpos", "124"} << "side-by-side";
    QTest::newRow("hpos 195") << QStringList{"display", "--mode", "1", "--hpos", "195"}
                              << "1 to 194";
    QTest::newRow("vpos 0") << QStringList{"display", "--vpos", "0"} << "1 to 58";
    QTest::newRow("vpos 59") << QStringList{"display", "--vpos", "59"} << "1 to 58";
    QTest::newRow("hsize 13") << QStringList{"display", "--hsize", "13"} << "1 to 12";
    QTest::newRow("vsize negative") << QStringList{"display", "--vsize", "-1"} << "1 to 3";
    QTest::newRow("window 4") << QStringList{"display", "--window", "4"} << "solid-bg";
    QTest::newRow("font italic") << QStringList{"display", "--font", "italic"} << "normal|block";
    QTest::newRow("display option unknown")
        << QStringList{"display", "--colour", "red"} << "--colour";
    QTest::newRow("display option without value") << QStringList{"display", "--hpos"} << "--hpos";
    QTest::newRow("unknown option") << QStringList{"--fast", "run"} << "--fast";
    QTest::newRow("port Com10") << QStringList{"--port", "Com10", "run"} << "Com10";
    QTest::newRow("port of another kind")
        << QStringList{"--port", "ftp://x:1", "run"} << "ftp://x:1";
    QTest::newRow("option between commands")
        << QStringList{"run", "--dry-run", "hold"} << "before the first command or after the last";
    QTest::newRow("unknown option after the last command")
        << QStringList{"run", "--fast"} << "unknown option \"--fast\"";
    QTest::newRow("port without a value after the last command")
        << QStringList{"run", "--port"} << "--port needs a value";
    QTest::newRow("unknown option after a display command")
        << QStringList{"display", "--hpos", "20", "--fast"} << "--fast";
    QTest::newRow("placeholder in a word stays text")
        << QStringList{"display", "--hpos", "%1"} << "\"%1\"";
}

void Sender::usageErrorsSendNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const QByteArray before = settingsBytes();
    const Result result = send(QStringList{"--port", m_device} + arguments);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(named), qPrintable(result.err));
    QCOMPARE(framesReceived(0, 400).size(), 0);
    QCOMPARE(settingsBytes(), before);
}

void Sender::storedPortAndSettingsServe() {
    // Com2 is the simulator; the stored display values fill what the command line leaves out,
    // and a stored H position over 123 is narrowed as the panel narrows it.
    writeSettings(QStringLiteral("; the operator's own file\n[Ports]\nCom2=%1\n\n[Startup]\n"
                                 "Zelcomm=2\nHpos=150\nVpos=20\nHsize=7\nVsize=2\nWmode=1\n"
                                 "Dmode=2\nFont=1\n")
                      .arg(m_device)
                      .toUtf8());
    const QByteArray before = settingsBytes();
    Result result = send({"display", "--vsize", "3"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    result = send({"display", "--mode", "side-by-side"});
    QCOMPARE(result.status, 0);
    QStringList received;
    for (const QJsonObject& line : framesReceived(4))
        received << line.value(QStringLiteral("frame")).toString();
    QCOMPARE(received,
             hexFrames({"01 02 14 03 07 96 0B", "01 0E", "01 00 14 02 07 7B 0B", "01 0E"}));
    QCOMPARE(settingsBytes(), before);
}

void Sender::aPortThatDoesNotOpen() {
    Result result = send({"--port", "/dev/vx731k-no-such-port", "run"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("/dev/vx731k-no-such-port")),
             qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("No such file or directory")),
             qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("Nothing was sent")), qPrintable(result.err));
    // A device given by its path is reached without [Ports]: no line for it is suggested.
    QVERIFY2(!result.err.contains(QStringLiteral("Com1=")), qPrintable(result.err));
    QVERIFY2(!result.err.contains(QStringLiteral("[Ports]")), qPrintable(result.err));

    // A name without a folder is looked for under /dev, and the words say where.
    result = send({"--port", "vx731k-no-such-port", "run"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral(
                 "vx731k-send: Cannot open vx731k-no-such-port (/dev/vx731k-no-such-port): there "
                 "is no such device.")),
             qPrintable(result.err));

    writeSettings("[Ports]\nCom4=/dev/vx731k-no-such-port\n");
    result = send({"--port", "com4:", "run"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("Com4 (/dev/vx731k-no-such-port)")),
             qPrintable(result.err));
    // The suggested [Ports] line, where there is a device to suggest, can be copied as it stands.
    const QStringList lines = result.err.split(u'\n', Qt::SkipEmptyParts);
    static const QRegularExpression portsLine(QStringLiteral("^  Com4=/dev/\\S+$"));
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("Com4=")))
            QVERIFY2(portsLine.match(line).hasMatch(), qPrintable(result.err));
    QVERIFY2(lines.contains(QStringLiteral("Nothing was sent.")), qPrintable(result.err));
}

void Sender::aLongQueueIsDrainedBeforeExit() {
    // Twice what the terminal takes at once, 21 s of the wire's time: the rest waits in the
    // sender's own queue.
    constexpr int count = 4000;
    QStringList arguments{"--port", m_device};
    for (int i = 0; i < count; ++i)
        arguments << (i % 2 ? QStringLiteral("run") : QStringLiteral("hold"));
    const Result result = send(arguments);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    const QList<QJsonObject> frames = framesReceived(count, 20000);
    QCOMPARE(frames.size(), count);
    QCOMPARE(frames.last().value(QStringLiteral("frame")).toString(), hexFrames({"01 03"}).first());
}

void Sender::timeNowLandsOnItsSecond() {
    const Result result = send({"--port", m_device, "run", "time", "now"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains(QStringLiteral("TimePreset")), qPrintable(result.out));
    const QList<QJsonObject> frames = framesReceived(2);
    QCOMPARE(frames.size(), 2);
    const QJsonObject preset = frames.at(1);
    QCOMPARE(preset.value(QStringLiteral("command")).toString(), QStringLiteral("TimePreset"));
    const double arrival = preset.value(QStringLiteral("epoch")).toDouble();
    const QString text = preset.value(QStringLiteral("words")).toString();
    QVERIFY2(text.endsWith(QStringLiteral(":00")), qPrintable(text));
    // The whole second nearest the arrival, in local time, must be the one the preset names.
    const qint64 nearest = std::llround(arrival);
    const QString expected =
        QDateTime::fromSecsSinceEpoch(nearest).toString(QStringLiteral("HH:mm:ss")) +
        QStringLiteral(":00");
    QCOMPARE(text, expected);
    const double offset = arrival - double(nearest);
    QVERIFY2(std::abs(offset) <= 1.0 / 30, qPrintable(QString::number(offset)));
}

void Sender::dryRunSendsNothing() {
    const Result result = send({"--port", m_device, "--dry-run", "regen", "on", "display"});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains(QStringLiteral("Regen on  [00 04 ") + trailerHex + u']'),
             qPrintable(result.out));
    QVERIFY2(result.out.contains(QStringLiteral("DisplaySetup window=3 display=0 vpos=10 vsize=1 "
                                                "hsize=5 hpos=10  [03 00 0A 01 05 0A 0B ")),
             qPrintable(result.out));
    QVERIFY2(result.out.contains(QStringLiteral("FontMode normal  [00 0E ")),
             qPrintable(result.out));
    QCOMPARE(framesReceived(0, 400).size(), 0);
}

void Sender::optionsAroundTheCommands_data() {
    // "@device" stands for the simulator's device.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("printed");
    const QString run = QStringLiteral("RunHold run  [01 03 ") + trailerHex + u']';
    QTest::newRow("port after the last command") << QStringList{"run", "hold", "--port", "@device"}
                                                 << hexFrames({"01 03", "00 03"}) << QStringList{};
    QTest::newRow("port= after a display command")
        << QStringList{"display", "--hpos", "20", "--port=@device"}
        << hexFrames({"03 00 0A 01 05 14 0B", "00 0E"}) << QStringList{};
    QTest::newRow("dry run after the last command")
        << QStringList{"--port", "@device", "run", "--dry-run"} << QStringList{}
        << QStringList{"port: @device (dry run: nothing is sent)", run};
    QTest::newRow("dry run and port after a display command")
        << QStringList{"display", "--dry-run", "--port", "@device"} << QStringList{}
        << QStringList{"port: @device (dry run: nothing is sent)",
                       "DisplaySetup window=3 display=0 vpos=10 vsize=1 hsize=5 hpos=10  [03 00 "
                       "0A 01 05 0A 0B " +
                           trailerHex + u']',
                       "FontMode normal  [00 0E " + trailerHex + u']'};
    QTest::newRow("verbose: a line for each command, also a repeated one")
        << QStringList{"--verbose", "--port", "@device", "regen", "on", "run", "run"}
        << hexFrames({"00 04", "01 03", "01 03"})
        << QStringList{"sent regen on: Regen on  [00 04 " + trailerHex + u']', "sent run: " + run,
                       "sent run: " + run};
    QTest::newRow("verbose after the last command: one line for both frames of a display")
        << QStringList{"display", "--vsize", "2", "--verbose", "--port", "@device"}
        << hexFrames({"03 00 0A 02 05 0A 0B", "00 0E"})
        << QStringList{"sent display --vsize 2: DisplaySetup window=3 display=0 vpos=10 vsize=2 "
                       "hsize=5 hpos=10  [03 00 0A 02 05 0A 0B " +
                       trailerHex + "]; FontMode normal  [00 0E " + trailerHex + u']'};
}

void Sender::optionsAroundTheCommands() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, printed);
    arguments.replaceInStrings(QStringLiteral("@device"), m_device);
    printed.replaceInStrings(QStringLiteral("@device"), m_device);
    const Result result = send(arguments);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out.split(u'\n', Qt::SkipEmptyParts), printed);
    QStringList received;
    for (const QJsonObject& line : framesReceived(frames.size(), frames.isEmpty() ? 400 : 5000))
        received << line.value(QStringLiteral("frame")).toString();
    QCOMPARE(received, frames);
}

void Sender::helpAfterTheLastCommand() {
    const Result first = send({"--help"});
    QCOMPARE(first.status, 0);
    QVERIFY2(first.out.contains(QStringLiteral("\n  --verbose ")), qPrintable(first.out));
    const Result last = send({"--port", m_device, "run", "--help"});
    QCOMPARE(last.err, QString());
    QCOMPARE(last.status, 0);
    QCOMPARE(last.out, first.out);
    QCOMPARE(framesReceived(0, 400).size(), 0);
}

void Sender::simulatorKeepsAFixedName() {
    const QString link = m_home->path() + QStringLiteral("/unit.tty");
    QProcess sim;
    sim.start(QStringLiteral(VX731K_SIM), {QStringLiteral("--link"), link});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY(QFileInfo(link).isSymLink());
    QTRY_VERIFY(sim.canReadLine());
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    // A second simulator on the same name is refused, names the first and leaves its link.
    QProcess second;
    second.start(QStringLiteral(VX731K_SIM), {QStringLiteral("--link"), link});
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitCode(), 2);
    const QString refusal = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(refusal.contains(QStringLiteral("PID ") + QString::number(sim.processId())),
             qPrintable(refusal));
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    writeSettings(QStringLiteral("[Ports]\nCom5=%1\n").arg(link).toUtf8());
    const Result result = send({"--port", "Com5", "blank"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QByteArray printed;
    QTRY_VERIFY((printed += sim.readAll()).contains("Blank  [0C "));

    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QVERIFY(!QFileInfo(link).exists() && !QFileInfo(link).isSymLink());

    // A file that is no link is never replaced.
    writeSettings("; mine\n");
    const QString file = m_home->path() + QStringLiteral("/731k/731k.ini");
    QProcess refused;
    refused.start(QStringLiteral(VX731K_SIM), {QStringLiteral("--link"), file});
    QVERIFY(refused.waitForFinished(5000));
    QCOMPARE(refused.exitCode(), 1);
    QCOMPARE(settingsBytes(), QByteArray("; mine\n"));
}

void Sender::simulatorShowsTheReadouts_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first-run values")
        << QStringList{"display"}
        << "hpos=10, readouts H 10 V 54 H size 2 V size 1  [03 00 0A 01 05 0A 0B ";
    QTest::newRow("the defaults' sizes")
        << QStringList{"display", "--hsize", "1"}
        << "hpos=10, readouts H 10 V 54 H size 1 V size 1  [03 00 0A 01 04 0A 0B ";
    QTest::newRow("every readout at its top")
        << QStringList{"display", "--mode",  "stacked", "--hpos",  "194", "--vpos",
                       "58",      "--hsize", "12",      "--vsize", "3"}
        << "hpos=194, readouts H 194 V 58 H size 12 V size 3  [03 01 06 03 0F C2 0B ";
    QTest::newRow("every readout at its bottom")
        << QStringList{"display", "--hpos", "1", "--vpos", "1", "--hsize", "1", "--vsize", "1"}
        << "hpos=1, readouts H 1 V 1 H size 1 V size 1  [03 00 3F 01 04 01 0B ";
}

void Sender::simulatorShowsTheReadouts() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QProcess sim;
    sim.start(QStringLiteral(VX731K_SIM));
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY(sim.canReadLine());
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    const Result result = send(QStringList{"--port", device} + arguments);
    QCOMPARE(result.status, 0);
    QByteArray printed;
    QTRY_VERIFY((printed += sim.readAll()).contains("FontMode"));
    QVERIFY2(QString::fromUtf8(printed).contains(shown), printed.constData());
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void Sender::networkPortThroughTheSimulator() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess sim;
    sim.start(QStringLiteral(VX731K_SIM), {QStringLiteral("--listen"), QString::number(port)});
    QVERIFY(sim.waitForStarted());
    QByteArray said;
    QTRY_VERIFY((said += sim.readAllStandardError()).contains("serving tcp://127.0.0.1:"));
    const Result result =
        send({"--port", QStringLiteral("tcp://127.0.0.1:%1").arg(port), "regen", "off", "blank"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QByteArray printed;
    QTRY_VERIFY((printed += sim.readAllStandardOutput()).contains("Blank  [0C "));
    QVERIFY(printed.contains("Regen off  [01 04 "));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void Sender::aServerThatClosesEarlyIsNoSuccess() {
    FakeDeviceServer server(FakeDeviceServer::Behaviour::CloseAfter, 500);
    // Started just after a whole second, so that the server has closed well before the next one,
    // where "time now" writes.
    using namespace std::chrono;
    const auto now = system_clock::now();
    std::this_thread::sleep_until(ceil<seconds>(now) + milliseconds(20));
    const Result result = send({"--port", server.address(), "run", "time", "now", "hold"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("closed the connection")), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral(" bytes were not sent")), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("Sent before the failure: run.")),
             qPrintable(result.err));
    QCOMPARE(QString::fromLatin1(server.received().toHex(' ')).toUpper(),
             QStringLiteral("01 03 ") + trailerHex);
}

void Sender::aServerThatStallsAndResetsIsAFailure() {
    // Far more than the system's buffers take: most waits in the sender's queue at the reset.
    FakeDeviceServer server(FakeDeviceServer::Behaviour::StallThenReset, 500);
    constexpr int count = 20000;
    QStringList arguments{"--port", server.address()};
    for (int i = 0; i < count; ++i)
        arguments << (i % 2 ? QStringLiteral("run") : QStringLiteral("hold"));
    const Result result = send(arguments);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral(" bytes were not sent")), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("Sent before the failure: hold")) ||
                 result.err.contains(QStringLiteral("Nothing was sent.")),
             qPrintable(result.err));
}

// A one-client server that serves another client turns the sender's own open away as it does
// the panel's, and the sender says why.
void Sender::aServerInUseSaysSo() {
    FakeDeviceServer server(FakeDeviceServer::Behaviour::InUse);
    const Result result = send({"--direct", "--port", server.address(), "run"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("in use by another client of the device server, "
                                                "which said \"Port already in use\"")),
             qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("Nothing was sent.")), qPrintable(result.err));
    QCOMPARE(server.received(), QByteArray());
}

void Sender::commandStreamAnswersEachLine_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<int>("status");
    QTest::newRow("each command as it comes")
        << QByteArray("run\nregen on\ntime 10:00:00:00\ndisplay --hpos 20\nblank\n")
        << QStringList{"ok run", "ok regen on", "ok time 10:00:00:00", "ok display --hpos 20",
                       "ok blank"}
        << hexFrames({"01 03", "00 04", "31 30 30 30 30 30 30 30 01", "03 00 0A 01 05 14 0B",
                      "00 0E", "0C"})
        << 0;
    QTest::newRow("comments, blank lines, tabs, CRLF and a last line without its end")
        << QByteArray("# the morning's cues\n\n  jam\ttime  # at six\r\nhold\r\nblank")
        << QStringList{"ok jam time", "ok hold", "ok blank"} << hexFrames({"01 05", "00 03", "0C"})
        << 0;
    QTest::newRow("a bad line sends nothing of itself and the stream goes on")
        << QByteArray("run\njump\ntime 24:00:00:00\nhold\n")
        << QStringList{"ok run",
                       "error syntax unknown command \"jump\"; commands: run, hold, gen, read, "
                       "regen, "
                       "mode, time, user, jam, clear, blank, unblank, defaults, display",
                       "error syntax time: \"24:00:00:00\" is not a time HH:MM:SS:FF from "
                       "00:00:00:00 "
                       "to 23:59:59:29, eight digits or now",
                       "ok hold"}
        << hexFrames({"01 03", "00 03"}) << 2;
    QTest::newRow("one command a line")
        << QByteArray("run hold\nblank\n")
        << QStringList{"error syntax one command at a time: run hold", "ok blank"}
        << hexFrames({"0C"}) << 2;
    QTest::newRow("options belong to the command line")
        << QByteArray("--port /dev/null run\ndisplay --hpos 20 --dry-run\nunblank\n")
        << QStringList{"error syntax options go on the command line, not with a command: "
                       "\"--port\"",
                       "error syntax options go on the command line, not with a command",
                       "ok unblank"}
        << hexFrames({"0D"}) << 2;
    QTest::newRow("a line that is no text, one with NUL and one too long")
        << QByteArray("time \xFF\n") + QByteArray("run\0\n", 5) + QByteArray(5000, 'r') +
               "\nclear user\n"
        << QStringList{"error syntax a line that is no UTF-8 text",
                       "error syntax a line with a NUL byte",
                       "error syntax a line longer than 4096 bytes", "ok clear user"}
        << hexFrames({"00 06"}) << 2;
    // The longest line taken is 4096 bytes before its LF, one byte more is refused.
    QTest::newRow("lines of 4096 and 4097 bytes")
        << QByteArray("run") + QByteArray(4093, ' ') + "\nhold" + QByteArray(4093, ' ') +
               "\nblank\n"
        << QStringList{"ok run", "error syntax a line longer than 4096 bytes", "ok blank"}
        << hexFrames({"01 03", "0C"}) << 2;
    QTest::newRow("nothing at all") << QByteArray("") << QStringList{} << QStringList{} << 0;
}

void Sender::commandStreamAnswersEachLine() {
    QFETCH(QByteArray, input);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, frames);
    QFETCH(int, status);
    const QByteArray before = settingsBytes();
    const Result result = send({"--port", m_device, "-"}, input);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out.split(u'\n', Qt::SkipEmptyParts), answers);
    QCOMPARE(result.status, status);
    QStringList received;
    for (const QJsonObject& line : framesReceived(frames.size(), frames.isEmpty() ? 400 : 5000))
        received << line.value(QStringLiteral("frame")).toString();
    QCOMPARE(received, frames);
    QCOMPARE(settingsBytes(), before);
}

// A send that fails in the middle of a stream: the lines after it are still read and answered,
// and a line that did not parse beside it gives exit status 2, as the man page says.
void Sender::aFailedSendLeavesTheStreamGoing() {
    PseudoTerminal unit;
    QCOMPARE(unit.open(), nullptr);
    QProcess sender;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
    sender.setProcessEnvironment(environment);
    sender.start(QStringLiteral(VX731K_SEND),
                 {"--port", QString::fromStdString(unit.devicePath()), "-"});
    sender.write("run\n");
    while (!sender.canReadLine())
        QVERIFY(sender.waitForReadyRead(10000));
    QCOMPARE(sender.readLine(), QByteArray("ok run\n"));

    // The unit goes away; the sender holds the device still.
    unit.hangUp();
    sender.write("hold\njump\nblank\n");
    sender.closeWriteChannel();
    QVERIFY(sender.waitForFinished(30000));
    const QStringList answers =
        QString::fromLocal8Bit(sender.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(answers.size(), 3);
    // Each answer's second word is its kind: the loss, the line, the port closed since.
    QVERIFY2(answers.at(0).startsWith(QStringLiteral("error lost hold was not sent: ")),
             qPrintable(answers.at(0)));
    QVERIFY2(answers.at(1).startsWith(QStringLiteral("error syntax unknown command \"jump\"")),
             qPrintable(answers.at(1)));
    QVERIFY2(answers.at(2).startsWith(QStringLiteral("error closed blank was not sent: ")),
             qPrintable(answers.at(2)));
    QCOMPARE(sender.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sender.exitCode(), 2);
}

namespace {

// What arrives at a pseudo-terminal's far end: count bytes, or what came until the time was up.
QByteArray readFarEnd(const PseudoTerminal& end, qsizetype count, int timeoutMs = 5000) {
    QByteArray bytes;
    QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < count && !deadline.hasExpired()) {
        pollfd ready{end.master(), POLLIN, 0};
        if (::poll(&ready, 1, 20) != 1 || !(ready.revents & POLLIN))
            continue;
        char buffer[256];
        const ssize_t got = ::read(end.master(), buffer, sizeof buffer);
        if (got > 0)
            bytes.append(buffer, got);
    }
    return bytes;
}

QByteArray answerTo(QProcess& sender, const QByteArray& line) {
    sender.write(line + '\n');
    while (!sender.canReadLine())
        if (!sender.waitForReadyRead(10000))
            return {};
    return sender.readLine().trimmed();
}

} // namespace

// The sender's own stream on a link: the unit's end goes away, the link is pointed at a new one,
// and the lines after that go there; only the line sent while it was away is answered with an
// error, whose advice is the sender's own, and one while another opener holds it.
void Sender::aStreamFollowsItsDeviceBack() {
    auto first = std::make_unique<PseudoTerminal>();
    QCOMPARE(first->open(), nullptr);
    const QString link = m_home->path() + QStringLiteral("/unit.tty");
    QVERIFY(QFile::link(QString::fromStdString(first->devicePath()), link));
    QProcess sender;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
    sender.setProcessEnvironment(environment);
    sender.start(QStringLiteral(VX731K_SEND), {"--direct", "--port", link, "-"});
    const QByteArray run = QByteArray::fromHex("0103") + "$VX-731K";
    const QByteArray hold = QByteArray::fromHex("0003") + "$VX-731K";
    QCOMPARE(answerTo(sender, "run"), QByteArray("ok run"));
    QCOMPARE(readFarEnd(*first, run.size()), run);

    first->hangUp();
    const QByteArray away = answerTo(sender, "hold");
    QVERIFY2(away.startsWith("error lost hold was not sent: "), away.constData());
    QVERIFY2(away.contains("once the device that --port or its [Ports] line names is") &&
                 !away.contains("Serial Port"),
             away.constData());

    PseudoTerminal second;
    QCOMPARE(second.open(), nullptr);
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QString::fromStdString(second.devicePath()), link));
    // Held by another opener's lock (flock(2) on the device, which the sender's open takes too),
    // the device back is not opened, and the answer is of its kind; free again, it is.
    const int holder = ::open(second.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const QByteArray held = answerTo(sender, "hold");
    ::close(holder);
    QVERIFY2(held.startsWith("error busy hold was not sent: "), held.constData());
    QCOMPARE(answerTo(sender, "hold"), QByteArray("ok hold"));
    QCOMPARE(answerTo(sender, "run"), QByteArray("ok run"));
    QCOMPARE(readFarEnd(second, hold.size() + run.size()), hold + run);
    sender.closeWriteChannel();
    QVERIFY(sender.waitForFinished(30000));
    QCOMPARE(sender.exitCode(), 1);
}

void Sender::aSignalBeforeTheStreamReadsAgain_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A signal that comes while the stream's answers wait for their reader, after its last events
// and before it reads its input again, which stays open: the sender ends as it ends on a signal
// during the read, and its device is free.
void Sender::aSignalBeforeTheStreamReadsAgain() {
    QFETCH(int, signal);
    int answers[2];
    QCOMPARE(::pipe2(answers, O_CLOEXEC), 0);
    // A page: a few answers fill it, and the next waits in the sender's write.
    QVERIFY(::fcntl(answers[0], F_SETPIPE_SZ, 4096) > 0);
    QProcess sender;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
    sender.setProcessEnvironment(environment);
    const int answersEnd = answers[1];
    sender.setChildProcessModifier([answersEnd] { ::dup2(answersEnd, STDOUT_FILENO); });
    sender.start(QStringLiteral(VX731K_SEND), {"--direct", "--port", m_device, "-"});
    ::close(answers[1]);
    QVERIFY(sender.waitForStarted());
    // Lines that do not parse are answered without waiting for the line.
    sender.write(QByteArray("nonsense\n").repeated(400));
    // The kernel shows the call the sender waits in: a write to its standard output.
    const QString call = QStringLiteral("/proc/%1/syscall").arg(sender.processId());
    const QByteArray writingAnswers = QByteArray::number(SYS_write) + " 0x1 ";
    const auto waitsInItsWrite = [&call, &writingAnswers] {
        QFile file(call);
        return file.open(QIODevice::ReadOnly) && file.readAll().startsWith(writingAnswers);
    };
    QTRY_VERIFY_WITH_TIMEOUT(waitsInItsWrite(), 10000);
    ::kill(static_cast<pid_t>(sender.processId()), signal);
    // The answers are read again.
    ::fcntl(answers[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    const QDeadlineTimer deadline(5000);
    while (sender.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        while (::read(answers[0], buffer, sizeof buffer) > 0) {
        }
        sender.waitForFinished(10);
    }
    ::close(answers[0]);
    QCOMPARE(sender.state(), QProcess::NotRunning);
    QCOMPARE(sender.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sender.exitCode(), 128 + signal);
    const Result next = send({"--direct", "--port", m_device, "run"});
    QCOMPARE(next.err, QString());
    QCOMPARE(next.status, 0);
}

QTEST_GUILESS_MAIN(Sender)
// The unit is unplugged partway through a long command line on the sender's own open: every
// command told sent arrived, and the bytes told not sent are all the others'. The frames the port
// held when the line was last seen there may have arrived or not: at most two of those that did
// are told not sent.
void Sender::anUnpluggedUnitIsToldCommandByCommand() {
    constexpr int count = 600;
    constexpr int arrived = 118;
    constexpr qsizetype frameLength = 17;
    StoppingUnit unit;
    QCOMPARE(unit.open(arrived * frameLength), nullptr);
    QStringList words{"--port", QString::fromStdString(unit.devicePath())};
    QStringList commands;
    for (int i = 1; i <= count; ++i) {
        commands << QStringLiteral("user %1").arg(i, 8, 10, QChar(u'0'));
        words << "user" << QStringLiteral("%1").arg(i, 8, 10, QChar(u'0'));
    }
    const Result result = send(words);
    QVERIFY(unit.hungUp());
    QCOMPARE(static_cast<qsizetype>(unit.arrived().size()), arrived * frameLength);
    QCOMPARE(result.status, 1);
    // The failure names the command being handed when the line went: the first that did not
    // arrive, or the next one where that one was already in the terminal.
    const QRegularExpressionMatch failed =
        QRegularExpression(QStringLiteral("^vx731k-send: (user \\d+) was not sent: "))
            .match(result.err);
    QVERIFY2(failed.hasMatch(), qPrintable(result.err.left(300)));
    QVERIFY2(commands.indexOf(failed.captured(1)) >= arrived, qPrintable(result.err.left(300)));
    const auto toldAsSent = [&](int sent) {
        return result.err.contains(
                   QStringLiteral("%1 bytes were not sent.").arg((count - sent) * frameLength)) &&
               result.err.endsWith(QStringLiteral("Sent before the failure: %1.\n")
                                       .arg(commands.first(sent).join(QStringLiteral(", "))));
    };
    QVERIFY2(toldAsSent(arrived) || toldAsSent(arrived - 1) || toldAsSent(arrived - 2),
             qPrintable(result.err.right(300)));
}

// The unit is unplugged partway through a command stream on the sender's own open: the loss,
// with the bytes that went with it, is told on one line; the lines after it say only that the
// port is not open. The stream's end names the commands answered ok whose frames never arrived.
void Sender::aStreamTellsItsLossOnce() {
    constexpr int count = 300;
    constexpr int arrived = 118;
    constexpr qsizetype frameLength = 17;
    StoppingUnit unit;
    QCOMPARE(unit.open(arrived * frameLength), nullptr);
    QByteArray input;
    for (int i = 1; i <= count; ++i)
        input += QStringLiteral("user %1\n").arg(i, 8, 10, QChar(u'0')).toLatin1();
    const Result result =
        send({"--direct", "--port", QString::fromStdString(unit.devicePath()), "-"}, input);
    QVERIFY(unit.hungUp());
    QCOMPARE(result.status, 1);
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), count);
    static const QRegularExpression bytesTold(QStringLiteral("\\d+ bytes? (were|was) not sent"));
    QCOMPARE(lines.filter(bytesTold).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("hung up")).size(), 1);
    // The line that tells the loss is of its kind; the lines after it, of a port not open.
    static const QRegularExpression anError(QStringLiteral("^error "));
    const QStringList errors = lines.filter(anError);
    QCOMPARE(errors.filter(QRegularExpression(QStringLiteral("^error lost .*hung up"))).size(), 1);
    QCOMPARE(errors.filter(QRegularExpression(QStringLiteral("^error closed "))).size(),
             errors.size() - 1);
    QCOMPARE(static_cast<qsizetype>(unit.arrived().size()), arrived * frameLength);
    const qsizetype answeredOk = lines.filter(QRegularExpression(QStringLiteral("^ok "))).size();
    QVERIFY2(answeredOk >= arrived, qPrintable(result.out.left(300)));
    // A pseudo-terminal has no output queue to count, so the frames on their way at the hang-up
    // are judged by the wire's time up to when the line was last seen there: at most the two
    // the port held then may be named not sent though they arrived, never the other way round.
    static const QRegularExpression named(
        QStringLiteral("Not sent: user (\\d+)(?:\\.| and the command after it\\.| and the "
                       "(\\d+) commands after it\\.)\\n$"));
    const QRegularExpressionMatch told = named.match(result.err);
    if (!told.hasMatch()) {
        QVERIFY2(answeredOk <= arrived, qPrintable(result.err));
        return;
    }
    const int first = told.captured(1).toInt();
    const int after = told.captured(2).isEmpty()
                          ? (told.captured(0).contains(QStringLiteral("command after it")) ? 1 : 0)
                          : told.captured(2).toInt();
    QVERIFY2(first >= arrived - 1 && first <= arrived + 1, qPrintable(result.err));
    QCOMPARE(first + after, static_cast<int>(answeredOk));
}

// The unit stops taking bytes for 20 s partway through a long command line on the sender's own
// open: once the system's buffers are full and the line has taken nothing for 2 s, the command
// waiting for the line is not sent, as through a panel.
void Sender::aUnitThatStopsReadingFailsTheSend() {
    constexpr int count = 3000;
    constexpr qsizetype frameLength = 17;
    StoppingUnit unit;
    // The pause outlasts the send on a loaded machine: the terminal takes about 20 KB at the
    // wire's pace before the line sees no progress.
    QCOMPARE(unit.open(118 * frameLength, std::chrono::seconds(60)), nullptr);
    QStringList words{"--port", QString::fromStdString(unit.devicePath())};
    for (int i = 1; i <= count; ++i)
        words << "user" << QStringLiteral("%1").arg(i, 8, 10, QChar(u'0'));
    const Result result = send(words);
    QCOMPARE(result.status, 1);
    QVERIFY(unit.paused());
    // The commands told sent, the bytes told not sent and those told held make up the line.
    const qsizetype told = result.err.indexOf(QStringLiteral("Sent before the failure: "));
    QVERIFY2(told > 0, qPrintable(result.err.left(400)));
    const qsizetype sent = result.err.sliced(told).count(QStringLiteral("user "));
    const QRegularExpressionMatch unsent =
        QRegularExpression(QStringLiteral("^vx731k-send: user \\d+ was not sent: (\\d+) bytes "
                                          "queued for [^ ]+ were not sent: the device did not "
                                          "take them\\.(?: (\\d+) more bytes that the port held "
                                          "may still go\\.)? Sent before"))
            .match(result.err);
    QVERIFY2(unsent.hasMatch(), qPrintable(result.err.left(400)));
    // Of the first command not named sent, part of a frame may have left.
    const qint64 notLeft = unsent.captured(1).toLongLong() + unsent.captured(2).toLongLong();
    QVERIFY2(notLeft <= (count - sent) * frameLength && notLeft > (count - sent - 1) * frameLength,
             qPrintable(QStringLiteral("%1 commands sent, %2 bytes not").arg(sent).arg(notLeft)));
}

#include "tst_sender.moc"
