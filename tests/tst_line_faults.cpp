// SPDX-License-Identifier: MIT
// Faults of the line: the unit vanishing while idle, with bytes still queued or under the frame
// being written, a port re-picked while frames are queued, and a dead line that must leave the
// panel idle.
#include "line/LineTiming.h"
#include "line/SerialControl.h"
#include "support/FakeTransport.h"
#include "support/PanelFixture.h"
#include "support/PtyLine.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <sys/resource.h>
#include <thread>

class LineFaults : public QObject {
    Q_OBJECT

private slots:
    void vanishingWhileIdleIsToldAtTheNextPress();
    void vanishingWithBytesQueuedIsToldOnce();
    void aFrameWrittenAsTheUnitVanishesIsCountedOnce_data();
    void aFrameWrittenAsTheUnitVanishesIsCountedOnce();
    void aPressThatFindsTheUnitGoneCountsThePressesBeforeIt();
    void aLossLearnedLateCountsWhatTheWireMayNotHaveTaken_data();
    void aLossLearnedLateCountsWhatTheWireMayNotHaveTaken();
    void aLossCountsTheWholeFramesTheDriverHeld_data();
    void aLossCountsTheWholeFramesTheDriverHeld();
    void aReadThatFindsTheDeviceGoneCountsWhatMayNotHaveLeft_data();
    void aReadThatFindsTheDeviceGoneCountsWhatMayNotHaveLeft();
    void aCloseAtAStalledLineCountsWhatTheDriverHeld_data();
    void aCloseAtAStalledLineCountsWhatTheDriverHeld();
    void repickingWhileFramesAreQueuedLosesNone();
    void deadLineLeavesThePanelIdle();
};

namespace {
// Presses SEND DATA until the far end, which reads nothing, leaves bytes queued in the panel.
int fillUntilQueued(P731k& panel, PanelFixture& fixture) {
    int presses = 0;
    while (fixture.warnings.isEmpty() && presses < 20000) {
        sendDataButton(panel)->click();
        ++presses;
        if (serialControl(panel)->bytesQueued() > 0)
            break;
    }
    return presses;
}

// Opens the line on the terminal's far end; whether it opened.
bool opensOn(SerialControl& comm, const PtyLine& far) {
    QSignalSpy opened(&comm, &SerialControl::opened);
    comm.open(far.devicePath());
    return QTest::qWaitFor([&] { return !opened.isEmpty(); }) && comm.isOpen();
}

// A line on a terminal that keeps every loss it tells by itself.
struct TellingLine {
    PtyLine far;
    SerialControl comm;
    QList<Outcome> told;
    TellingLine() {
        QObject::connect(&comm, &SerialControl::lostUntold, &comm,
                         [this](const Outcome& loss) { told.append(loss); });
    }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

void LineFaults::vanishingWhileIdleIsToldAtTheNextPress() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    fixture.line(1).hangUp();
    QTest::qWait(200);
    QCOMPARE(fixture.warnings, QStringList());

    runButton(panel)->click();
    QTest::qWait(100);
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(fixture.line(1).devicePath()),
             qPrintable(fixture.warnings.first()));
    // Told as what it is on every Qt release, not as the error a read or a write met.
    QVERIFY2(fixture.warnings.first().contains(QStringLiteral("the device hung up")),
             qPrintable(fixture.warnings.first()));
    QVERIFY(!serialControl(panel)->isOpen());

    holdButton(panel)->click();
    QCOMPARE(fixture.warnings.size(), 2);

    pickEntry(portList(panel), 1);
    QCOMPARE(panel.portError(), 0);
    runButton(panel)->click();
    QCOMPARE(fixture.line(2).readFor(), frame("\x01\x03"));
    QCOMPARE(fixture.warnings.size(), 2);
}

void LineFaults::vanishingWithBytesQueuedIsToldOnce() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    fillUntilQueued(panel, fixture);
    QVERIFY(serialControl(panel)->bytesQueued() > 0);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('|')));

    fixture.line(1).hangUp();
    QTRY_COMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(QStringLiteral("not sent")),
             qPrintable(fixture.warnings.first()));
    QTest::qWait(200);
    QCOMPARE(fixture.warnings.size(), 1);
    QCOMPARE(fixture.beeps, 1);
}

void LineFaults::aFrameWrittenAsTheUnitVanishesIsCountedOnce_data() {
    QTest::addColumn<int>("frames");
    QTest::newRow("one frame") << 1;
    QTest::newRow("SEND DATA's two frames") << 2;
}

// The device has hung up and nothing told it yet, as on Qt 6.8, whose QSerialPort does not:
// the write of the command's first frame finds it. Its bytes are not sent, once each.
void LineFaults::aFrameWrittenAsTheUnitVanishesIsCountedOnce() {
    QFETCH(int, frames);
    TellingLine line;
    QVERIFY(opensOn(line.comm, line.far));
    line.far.hangUp();
    const QList<QByteArray> command =
        QList<QByteArray>{frame(QByteArray("\x03\x00\x0a\x01\x05\x0a\x0b", 7)),
                          frame(QByteArray("\x00\x0e", 2))}
            .first(frames);
    qint64 bytes = 0;
    for (const QByteArray& one : command)
        bytes += one.size();
    std::optional<Outcome> done;
    QVERIFY(
        !line.comm.enqueue(1, command, [&](const Outcome& outcome) { done = outcome; }).failed());
    QTRY_VERIFY(done.has_value());
    QCOMPARE(done->kind(), Outcome::Kind::DeviceLost);
    QCOMPARE(done->unsent(), bytes);
    QCOMPARE(line.told.size(), 1);
    QCOMPARE(line.told.first().unsent(), bytes);
    QVERIFY(!line.comm.isOpen());
}

// Presses go to the port at once. The unit goes after the first, which it never read, and the
// second's write finds it gone: both presses are counted not sent, not the second alone.
void LineFaults::aPressThatFindsTheUnitGoneCountsThePressesBeforeIt() {
    PtyLine far;
    SerialControl comm;
    QVERIFY(opensOn(comm, far));
    const QByteArray run = frame("\x01\x03");
    QVERIFY(!comm.write(run).failed());
    far.hangUp();
    const Outcome second = comm.write(run);
    QVERIFY(second.failed());
    QCOMPARE(second.kind(), Outcome::Kind::DeviceLost);
    QCOMPARE(second.unsent(), 2 * run.size());
    QVERIFY(!comm.isOpen());
}

void LineFaults::aLossLearnedLateCountsWhatTheWireMayNotHaveTaken_data() {
    QTest::addColumn<bool>("timeBeforeTheLoss");
    QTest::addColumn<bool>("counted");
    QTest::newRow("the unit goes while the frame is on the wire") << false << true;
    QTest::newRow("the frame had its time while the line was seen") << true << false;
}

// A frame is handed to a terminal whose far end reads nothing, and the far end hangs up. When
// the line learns it only after the frame's time on the wire, as a loaded machine may, the frame
// still counts as not sent: the line was last seen there before that time was up. A frame whose
// time passed while the line was seen there counts as gone.
void LineFaults::aLossLearnedLateCountsWhatTheWireMayNotHaveTaken() {
    QFETCH(bool, timeBeforeTheLoss);
    QFETCH(bool, counted);
    TellingLine line;
    QVERIFY(opensOn(line.comm, line.far));
    const QByteArray userBits = frame(QByteArray("\x03\x00\x0a\x01\x05\x0a\x0b", 7));
    bool handed = false;
    QVERIFY(
        !line.comm
             .enqueue(1, {userBits}, [&](const Outcome& outcome) { handed = !outcome.failed(); })
             .failed());
    QVERIFY(handed);
    if (timeBeforeTheLoss)
        QTest::qWait(100);
    line.far.hangUp();
    // The event thread does not run for several times the frame's time on the wire.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    line.comm.lookForLoss();
    QTRY_COMPARE(line.told.size(), 1);
    QCOMPARE(line.told.first().kind(), Outcome::Kind::DeviceLost);
    QCOMPARE(line.told.first().unsent(), counted ? userBits.size() : 0);
}

void LineFaults::aLossCountsTheWholeFramesTheDriverHeld_data() {
    // The bytes in the driver's output queue when the device goes, after three presses of 10
    // bytes each, and the bytes counted not sent.
    QTest::addColumn<qint64>("inDriver");
    QTest::addColumn<qint64>("unsent");
    QTest::newRow("none") << 0LL << 0LL;
    QTest::newRow("the last frame") << 10LL << 10LL;
    QTest::newRow("half the last frame") << 5LL << 10LL;
    QTest::newRow("the last two frames") << 20LL << 20LL;
    QTest::newRow("a frame and a half") << 15LL << 20LL;
}

// The device goes once the presses' time on the wire is up, and the driver still held some of
// their bytes: the frames it held even in part are not sent, and none of those before them.
void LineFaults::aLossCountsTheWholeFramesTheDriverHeld() {
    QFETCH(qint64, inDriver);
    QFETCH(qint64, unsent);
    QPointer<FakeTransport> device;
    SerialControl comm([&](const QString&, const QString&, QObject* parent) {
        device = new FakeTransport(parent);
        return device.data();
    });
    QList<Outcome> told;
    QObject::connect(&comm, &SerialControl::lostUntold, &comm,
                     [&](const Outcome& loss) { told.append(loss); });
    comm.open(QStringLiteral("/dev/ttyS0"));
    QVERIFY(comm.isOpen());
    const QByteArray run = frame("\x01\x03");
    QCOMPARE(run.size(), 10);
    for (int press = 0; press < 3; ++press)
        QVERIFY(!comm.write(run).failed());
    QCOMPARE(device->written(), run.repeated(3));
    // The line is seen there after the three frames' time on the wire: what left by then is
    // known to have gone, but for what the driver says it still holds.
    QTest::qWait(int(LineTiming::wireTimeMs(3 * run.size())) + 5);
    device->take();
    device->lose(inDriver);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().kind(), Outcome::Kind::DeviceLost);
    QCOMPARE(told.first().unsent(), unsent);
    QCOMPARE(comm.bytesQueued(), unsent);
    QVERIFY(!comm.isOpen());
}

void LineFaults::aReadThatFindsTheDeviceGoneCountsWhatMayNotHaveLeft_data() {
    QTest::addColumn<bool>("seenOnceTheTimeWasUp");
    QTest::addColumn<qint64>("unsent");
    QTest::newRow("read while the presses had their time on the wire") << false << 30LL;
    QTest::newRow("read once the line was seen after their time") << true << 0LL;
}

// Three presses, and the device goes with nothing to tell it: the read that finds it loses the
// line as any loss does, counting the presses not known to have left, and tells it in its
// answer alone.
void LineFaults::aReadThatFindsTheDeviceGoneCountsWhatMayNotHaveLeft() {
    QFETCH(bool, seenOnceTheTimeWasUp);
    QFETCH(qint64, unsent);
    QPointer<FakeTransport> device;
    SerialControl comm([&](const QString&, const QString&, QObject* parent) {
        device = new FakeTransport(parent);
        return device.data();
    });
    QSignalSpy lost(&comm, &SerialControl::lost);
    QSignalSpy told(&comm, &SerialControl::lostUntold);
    comm.open(QStringLiteral("/dev/ttyS0"));
    QVERIFY(comm.isOpen());
    const QByteArray run = frame("\x01\x03");
    for (int press = 0; press < 3; ++press)
        QVERIFY(!comm.write(run).failed());
    if (seenOnceTheTimeWasUp) {
        QTest::qWait(int(LineTiming::wireTimeMs(3 * run.size())) + 5);
        device->take();
    }
    device->goSilently();
    QByteArray received;
    const Outcome read = comm.read(received);
    QCOMPARE(read.kind(), Outcome::Kind::DeviceLost);
    QCOMPARE(read.unsent(), unsent);
    QCOMPARE(comm.bytesQueued(), unsent);
    QVERIFY(!comm.isOpen());
    QCOMPARE(lost.size(), 1);
    QCOMPARE(told.size(), 0);
    QCOMPARE(comm.read(received).kind(), Outcome::Kind::NotOpen);
    QCOMPARE(lost.size(), 1);
}

void LineFaults::aCloseAtAStalledLineCountsWhatTheDriverHeld_data() {
    // The bytes the driver's output queue holds for good after three presses of 10 bytes each,
    // and the bytes the close counts not sent.
    QTest::addColumn<qint64>("inDriver");
    QTest::addColumn<qint64>("unsent");
    QTest::newRow("the last frame") << 10LL << 10LL;
    QTest::newRow("a frame and a half") << 15LL << 20LL;
}

// A close whose line takes nothing more ends once it has stalled, and the port drops what the
// driver still held rather than wait for it (a UART's last close would, up to 30 s): those bytes
// are told not sent.
void LineFaults::aCloseAtAStalledLineCountsWhatTheDriverHeld() {
    QFETCH(qint64, inDriver);
    QFETCH(qint64, unsent);
    QPointer<FakeTransport> device;
    SerialControl comm([&](const QString&, const QString&, QObject* parent) {
        device = new FakeTransport(parent);
        return device.data();
    });
    QList<Outcome> told;
    QObject::connect(&comm, &SerialControl::closed, &comm,
                     [&](const Outcome& outcome) { told.append(outcome); });
    comm.open(QStringLiteral("/dev/ttyS0"));
    QVERIFY(comm.isOpen());
    const QByteArray run = frame("\x01\x03");
    for (int press = 0; press < 3; ++press)
        QVERIFY(!comm.write(run).failed());
    // Seen taking bytes after the frames' time on the wire, then taking no more.
    QTest::qWait(int(LineTiming::wireTimeMs(3 * run.size())) + 5);
    device->take();
    device->hold(inDriver);
    comm.close();
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 10000);
    QCOMPARE(told.first().kind(), Outcome::Kind::Unsent);
    QCOMPARE(told.first().unsent(), unsent);
    QVERIFY(!comm.isOpen());
}

void LineFaults::repickingWhileFramesAreQueuedLosesNone() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    const int presses = fillUntilQueued(panel, fixture);
    QVERIFY(serialControl(panel)->bytesQueued() > 0);

    // The far end starts taking bytes only once the port is being closed.
    QByteArray received;
    std::atomic<bool> stop = false;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (!stop)
            received += fixture.line(1).readExactly(4096, 50);
    });
    pickEntry(portList(panel), 0);
    QTest::qWait(300);
    stop = true;
    reader.join();

    QCOMPARE(fixture.warnings, QStringList());
    const QByteArray one =
        frame(QByteArray("\x03\x00\x0a\x01\x05\x0a\x0b", 7)) + frame(QByteArray("\x00\x0e", 2));
    QCOMPARE(received.size(), qsizetype(presses) * one.size());
    QCOMPARE(received, one.repeated(presses));
}

void LineFaults::deadLineLeavesThePanelIdle() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    fixture.line(1).hangUp();
    runButton(panel)->click();
    const double before = cpuSeconds();
    QTest::qWait(2000);
    const double spent = cpuSeconds() - before;
    QVERIFY2(spent < 0.5, qPrintable(QStringLiteral("%1 s of CPU in 2 s idle").arg(spent)));
}

QTEST_MAIN(LineFaults)
#include "tst_line_faults.moc"
