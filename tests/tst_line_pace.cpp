// SPDX-License-Identifier: MIT
// The line at the unit's own pace: a far end that takes 1920 bytes a second, as a UART at 19200
// 8N1 does, under a running panel and its senders. The operator's presses go ahead of a sender's
// backlog, "not sent" is what did not arrive, a stream is answered while another sender drains,
// "time now" lands on its second, a press made while a device server negotiates goes once after
// it, and the sender words a lost port in its own terms.
#include "support/FakeDeviceServer.h"
#include "support/PacedPanelTest.h"
#include "support/PanelControls.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <numeric>

class LinePace : public PacedPanelTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pressesGoAheadOfASendersBurst();
    void framesNotSentNeverArrive();
    void aStreamIsAnsweredWhileAnotherSenderDrains();
    void timeNowLandsOnItsSecond_data();
    void timeNowLandsOnItsSecond();
    void aTimeNowThatMissesItsSecondIsNotSent();
    void aPressDuringANegotiationGoesOnceAfterIt();
    void aLostPortIsToldInTheSendersTerms_data();
    void aLostPortIsToldInTheSendersTerms();

private:
    void startSender(QProcess& sender, const QStringList& arguments);
};

namespace {

// A frame's time on the wire at 1920 bytes a second.
double wireTimeMs(qsizetype bytes) {
    return 1000.0 * double(bytes) / PacedFarEnd::bytesPerSecond;
}

QString invalidStretches(const QList<ArrivedFrame>& frames) {
    QStringList invalid;
    for (const ArrivedFrame& frame : frames)
        if (frame.item.kind == DecodedItem::Kind::Invalid)
            invalid << QStringLiteral("at %1: %2")
                           .arg(frame.offset)
                           .arg(QString::fromLatin1(frame.item.bytes.toHex(' ')));
    return invalid.join(u'\n');
}

} // namespace

void LinePace::init() {
    startPanel();
}

void LinePace::cleanup() {
    stopPanel();
}

void LinePace::startSender(QProcess& sender, const QStringList& arguments) {
    sender.start(QStringLiteral(VX731K_SEND), arguments);
    QVERIFY(sender.waitForStarted());
}

void LinePace::pressesGoAheadOfASendersBurst() {
    // 3,000 user bits, 51,000 bytes: 27 s of the wire, nearly all of it queued at once.
    constexpr int lines = 3000;
    QProcess sender;
    startSender(sender, {"--port", farPortName, "-"});
    sender.write(asInput(userLines(lines)));
    sender.closeWriteChannel();

    // The operator presses RUN every half second meanwhile; each press notes how far the
    // stream had come at the far end.
    QList<std::size_t> pressedAt;
    QTimer presses;
    presses.setInterval(500);
    connect(&presses, &QTimer::timeout, this, [&] {
        pressedAt << m_far->bytesRead();
        runButton(m_fixture->panel())->click();
    });
    presses.start();
    QVERIFY(waitForExit(sender, 90000));
    presses.stop();
    QCOMPARE(sender.readAllStandardError(), QByteArray());
    QCOMPARE(sender.exitCode(), 0);
    QCOMPARE(sender.readAllStandardOutput(),
             asInput(userLines(lines).replaceInStrings(QRegularExpression(QStringLiteral("^")),
                                                       QStringLiteral("ok "))));

    const QList<ArrivedFrame> frames = framesOnceQuiet(300, 10000);
    QVERIFY2(invalidStretches(frames).isEmpty(), qPrintable(invalidStretches(frames)));
    QList<int> users;
    QList<qsizetype> runs; // each RUN frame's index among the frames
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (isCommand(frames.at(i), CommandCode::UserPreset))
            users << frames.at(i).item.payload.toInt();
        else if (isCommand(frames.at(i), CommandCode::RunHold))
            runs << i;
        else
            QFAIL(qPrintable(QStringLiteral("a frame nobody sent: ") +
                             frames.at(i).item.bytes.toHex(' ')));
    }
    QList<int> expected(lines);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(users, expected);
    QCOMPARE(runs.size(), pressedAt.size());
    QVERIFY2(pressedAt.size() >= 40, "the presses did not run beside the burst");
    // Each press's frame arrives behind at most the sender's frames the line already held when
    // it was pressed: the frame on the wire and the two the port may hold ahead of the wire.
    for (qsizetype p = 0; p < runs.size(); ++p) {
        int senderFramesAhead = 0;
        for (qsizetype i = runs.at(p) - 1; i >= 0 && frames.at(i).offset >= qint64(pressedAt.at(p));
             --i)
            senderFramesAhead += isCommand(frames.at(i), CommandCode::UserPreset) ? 1 : 0;
        QVERIFY2(senderFramesAhead <= 3, qPrintable(QStringLiteral("press %1 of %2 came behind %3 "
                                                                   "of the sender's frames")
                                                        .arg(p + 1)
                                                        .arg(runs.size())
                                                        .arg(senderFramesAhead)));
        // Made under the backlog, it went ahead of it: the sender's frames still come after it,
        // but for the last press, which may come as the drain ends.
        if (p + 1 < runs.size())
            QVERIFY2(
                std::any_of(
                    frames.begin() + runs.at(p), frames.end(),
                    [](const ArrivedFrame& f) { return isCommand(f, CommandCode::UserPreset); }),
                qPrintable(QStringLiteral("press %1 came after the sender's backlog").arg(p + 1)));
    }
    QCOMPARE(m_fixture->warnings, QStringList());
}

void LinePace::framesNotSentNeverArrive() {
    // The unit stops taking bytes for 20 s: the terminal fills, the line makes no progress and
    // the sender's drain fails. What it reports not sent must never arrive once the unit reads
    // again; what it reports sent must all arrive.
    constexpr int lines = 3000;
    m_far->pauseFor(std::chrono::seconds(20));
    QProcess sender;
    startSender(sender, {"--port", farPortName, "-"});
    sender.write(asInput(userLines(lines)));
    sender.closeWriteChannel();
    QVERIFY(waitForExit(sender, 40000));
    QVERIFY2(m_far->paused(), "the drain ended only once the far end read again");
    const QString err = QString::fromLocal8Bit(sender.readAllStandardError());
    QCOMPARE(sender.exitCode(), 1);
    QCOMPARE(sender.readAllStandardOutput(),
             asInput(userLines(lines).replaceInStrings(QRegularExpression(QStringLiteral("^")),
                                                       QStringLiteral("ok "))));
    const QRegularExpressionMatch unsent =
        QRegularExpression(QStringLiteral("(\\d+) bytes queued for .* were not sent")).match(err);
    QVERIFY2(unsent.hasMatch(), qPrintable(err));
    const QRegularExpressionMatch held =
        QRegularExpression(QStringLiteral("(\\d+) more bytes that the port held may still go"))
            .match(err);
    const qint64 total = qint64(lines) * 17;
    const qint64 notSent = unsent.captured(1).toLongLong();
    const qint64 mayGo = held.hasMatch() ? held.captured(1).toLongLong() : 0;
    QVERIFY2(notSent > 0 && notSent < total, qPrintable(err));

    // The terminal's buffer takes about 21 kB: 11 s at the wire's pace once the unit reads.
    const QList<ArrivedFrame> frames = framesOnceQuiet(2000, 40000);
    QVERIFY2(invalidStretches(frames).isEmpty(), qPrintable(invalidStretches(frames)));
    QList<int> users;
    for (const ArrivedFrame& frame : frames) {
        QVERIFY(isCommand(frame, CommandCode::UserPreset));
        users << frame.item.payload.toInt();
    }
    QList<int> expected(users.size());
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(users, expected);
    const qint64 arrived = qint64(users.size()) * 17;
    // Not one byte of those not sent; every one of those sent, and at most what the port held.
    QVERIFY2(arrived <= total - notSent,
             qPrintable(QStringLiteral("%1 bytes arrived of %2, %3 of them reported not sent: %4")
                            .arg(arrived)
                            .arg(total)
                            .arg(notSent)
                            .arg(err)));
    QVERIFY2(arrived >= total - notSent - mayGo,
             qPrintable(QStringLiteral("%1 bytes arrived of %2, %3 reported not sent: %4")
                            .arg(arrived)
                            .arg(total)
                            .arg(notSent)
                            .arg(err)));
}

void LinePace::aStreamIsAnsweredWhileAnotherSenderDrains() {
    // A playout stream stays connected while a second sender queues 8 s of frames and waits for
    // its drain: each of the stream's commands is answered within the 2 s its sender waits.
    QProcess stream;
    startSender(stream, {"--port", farPortName, "-"});
    stream.write("hold\n");
    QByteArray answers;
    const QDeadlineTimer connected(10000);
    while (!answers.contains('\n') && !connected.hasExpired()) {
        serve(5);
        answers += stream.readAllStandardOutput();
    }
    QCOMPARE(answers, QByteArray("ok hold\n"));

    QProcess drained;
    startSender(drained, {"--port", farPortName, "-"});
    drained.write(asInput(userLines(900)));
    drained.closeWriteChannel();
    // The stream's commands while the other drains: one every quarter of a second.
    int written = 0;
    QByteArray expected("ok hold\n");
    while (drained.state() != QProcess::NotRunning && written < 200) {
        const QByteArray word = written % 2 ? "hold" : "run";
        stream.write(word + '\n');
        expected += "ok " + word + '\n';
        ++written;
        serve(250);
        answers += stream.readAllStandardOutput();
    }
    QVERIFY(waitForExit(drained, 30000));
    QCOMPARE(drained.exitCode(), 0);
    stream.closeWriteChannel();
    QVERIFY(waitForExit(stream, 30000));
    answers += stream.readAllStandardOutput();
    QCOMPARE(QString::fromLocal8Bit(stream.readAllStandardError()), QString());
    QCOMPARE(stream.exitCode(), 0);
    QCOMPARE(answers, expected);
    QVERIFY2(written >= 8, "the other sender's drain ended too soon to overlap the stream");
    const QList<ArrivedFrame> frames = framesOnceQuiet(300, 10000);
    QVERIFY2(invalidStretches(frames).isEmpty(), qPrintable(invalidStretches(frames)));
    QCOMPARE(
        std::count_if(frames.begin(), frames.end(),
                      [](const ArrivedFrame& f) { return isCommand(f, CommandCode::RunHold); }),
        written + 1);
}

void LinePace::timeNowLandsOnItsSecond_data() {
    QTest::addColumn<bool>("direct");
    QTest::newRow("through the panel") << false;
    QTest::newRow("its own open") << true;
}

void LinePace::timeNowLandsOnItsSecond() {
    QFETCH(bool, direct);
    if (direct)
        // The sender opens the far end itself: the panel leaves it for "Com1:".
        pickEntry(portList(m_fixture->panel()), 0);
    QStringList lines;
    for (int i = 0; i < 600; ++i)
        lines << QStringLiteral("run");
    lines << QStringLiteral("time now");
    QProcess sender;
    QStringList arguments{"--port", farPortName};
    if (direct)
        arguments << "--direct";
    startSender(sender, arguments << "-");
    sender.write(asInput(lines));
    sender.closeWriteChannel();
    QVERIFY(waitForExit(sender, 30000));
    const QString err = QString::fromLocal8Bit(sender.readAllStandardError());
    QVERIFY2(sender.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.startsWith(QStringLiteral("vx731k-send: time now:")), qPrintable(err));

    const QList<ArrivedFrame> frames = framesOnceQuiet(300, 10000);
    QVERIFY2(invalidStretches(frames).isEmpty(), qPrintable(invalidStretches(frames)));
    QCOMPARE(frames.size(), 601);
    for (qsizetype i = 0; i < 600; ++i)
        QVERIFY(isCommand(frames.at(i), CommandCode::RunHold));
    const ArrivedFrame& preset = frames.last();
    QVERIFY(isCommand(preset, CommandCode::TimePreset));
    // The second the preset names, on the day it arrived, against the moment its last byte did.
    const QDateTime arrival = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(preset.at.time_since_epoch())
            .count());
    const QTime named = QTime::fromString(QString::fromLatin1(preset.item.payload.left(6)),
                                          QStringLiteral("HHmmss"));
    QVERIFY(named.isValid());
    QCOMPARE(preset.item.payload.mid(6), QByteArray("00"));
    QDateTime second(arrival.date(), named);
    // A preset that lands just after midnight names a second of the day before, and so on.
    if (second.msecsTo(arrival) > 12 * 3600 * 1000)
        second = second.addDays(1);
    else if (second.msecsTo(arrival) < -12 * 3600 * 1000)
        second = second.addDays(-1);
    const double offsetMs =
        std::chrono::duration<double, std::milli>(
            preset.at -
            PacedFarEnd::Clock::time_point(std::chrono::milliseconds(second.toMSecsSinceEpoch())))
            .count();
    const double frameMs = wireTimeMs(preset.item.bytes.size());
    QVERIFY2(std::abs(offsetMs) <= frameMs,
             qPrintable(QStringLiteral("it landed %1 ms from %2, more than the frame's %3 ms; %4")
                            .arg(offsetMs)
                            .arg(named.toString())
                            .arg(frameMs)
                            .arg(err)));
}

void LinePace::aTimeNowThatMissesItsSecondIsNotSent() {
    // The operator presses RUN three times just before the second a sender's "time now" names:
    // the presses go first, and the preset can no longer land on its second. It then must not
    // go, and its sender must hear so; or it lands within its frame's time of its second.
    QProcess sender;
    startSender(sender, {"--port", farPortName, "-"});
    sender.write("time now\n");
    QByteArray err;
    const QDeadlineTimer answered(10000);
    while (!err.contains('\n') && !answered.hasExpired()) {
        serve(1);
        err += sender.readAllStandardError();
    }
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("TimePreset (\\d\\d):(\\d\\d):(\\d\\d):00"))
            .match(QString::fromLocal8Bit(err));
    QVERIFY2(named.hasMatch(), err.constData());
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime second(now.date(), QTime(named.captured(1).toInt(), named.captured(2).toInt(),
                                       named.captured(3).toInt()));
    if (second < now.addSecs(-1))
        second = second.addDays(1);
    const qint64 pressIn = now.msecsTo(second) - 20;
    QVERIFY2(pressIn > 0, "the answer came too late to press before the second");
    QTimer::singleShot(int(pressIn), Qt::PreciseTimer, this, [this] {
        for (int i = 0; i < 5; ++i)
            runButton(m_fixture->panel())->click();
    });
    serve(int(pressIn) + 100);
    sender.closeWriteChannel();
    QVERIFY(waitForExit(sender, 10000));
    err += sender.readAllStandardError();
    const QList<ArrivedFrame> frames = framesOnceQuiet(300, 5000);
    const auto preset = std::find_if(frames.begin(), frames.end(), [](const ArrivedFrame& f) {
        return isCommand(f, CommandCode::TimePreset);
    });
    QCOMPARE(
        std::count_if(frames.begin(), frames.end(),
                      [](const ArrivedFrame& f) { return isCommand(f, CommandCode::RunHold); }),
        5);
    if (preset == frames.end()) {
        QVERIFY2(sender.exitCode() == 1, err.constData());
        QVERIFY2(err.contains("time now was not sent: the line was busy at the second it names"),
                 err.constData());
        return;
    }
    const double offsetMs =
        std::chrono::duration<double, std::milli>(
            preset->at -
            PacedFarEnd::Clock::time_point(std::chrono::milliseconds(second.toMSecsSinceEpoch())))
            .count();
    QVERIFY2(std::abs(offsetMs) <= wireTimeMs(preset->item.bytes.size()),
             qPrintable(QStringLiteral("it landed %1 ms from its second").arg(offsetMs)));
    QVERIFY2(sender.exitCode() == 0, err.constData());
}

void LinePace::aPressDuringANegotiationGoesOnceAfterIt() {
    // A device server that takes a second to answer the line's settings.
    FakeDeviceServer server(FakeDeviceServer::Behaviour::AcceptRfc2217, 1000);
    m_fixture->mapPort(6, server.address());
    P731k& panel = m_fixture->panel();
    // The operator chooses it and presses RUN while its open runs.
    portList(panel)->setCurrentIndex(5);
    emit portList(panel)->activated(5);
    const QDeadlineTimer connected(3000);
    while (!server.hasClient() && !connected.hasExpired())
        serve(5);
    QVERIFY(server.hasClient());
    QVERIFY(panel.unitLink().isBusy());
    runButton(panel)->click();
    const QDeadlineTimer opened(10000);
    while (panel.unitLink().isBusy() && !opened.hasExpired())
        serve(5);
    serve(300);
    QCOMPARE(m_fixture->warnings, QStringList());
    QVERIFY(server.receivedBeforeAnswers() >= 0);
    const QByteArray before = server.received().left(server.receivedBeforeAnswers());
    const QByteArray after = server.received().mid(server.receivedBeforeAnswers());
    QVERIFY2(!before.contains("$VX-731K"), before.toHex(' ').constData());
    QCOMPARE(after.toHex(' '), frame("\x01\x03").toHex(' '));
    // Nothing of it went to the port the panel left.
    QCOMPARE(m_far->bytesRead(), std::size_t(0));
}

void LinePace::aLostPortIsToldInTheSendersTerms_data() {
    QTest::addColumn<bool>("direct");
    // What the advice names: the sender's way back, whoever had the port open. The port here is
    // named by a pseudo-terminal's number, which the panel does not open again by itself either.
    QTest::addColumn<QStringList>("said");
    QTest::newRow("its own open, under a stream")
        << true << QStringList{"--port", "[Ports]", "The port is closed"};
    QTest::newRow("through the panel, during the drain")
        << false << QStringList{"--port", "[Ports]", "The port is closed", "bytes were not sent"};
}

void LinePace::aLostPortIsToldInTheSendersTerms() {
    QFETCH(bool, direct);
    QFETCH(QStringList, said);
    // "Com2:" is the fixture's own terminal, which can hang up; nobody reads it.
    PtyLine& line = m_fixture->line(2);
    if (!direct)
        pickEntry(portList(m_fixture->panel()), 1);
    QProcess sender;
    startSender(sender, {"--port", "Com2", "-"});
    sender.write("run\n");
    QByteArray answers;
    const QDeadlineTimer answered(10000);
    while (!answers.contains('\n') && !answered.hasExpired()) {
        serve(5);
        answers += sender.readAllStandardOutput();
    }
    QCOMPARE(answers, QByteArray("ok run\n"));
    if (direct) {
        line.hangUp();
        serve(300);
        sender.write("hold\n");
        sender.closeWriteChannel();
    } else {
        // 5 s of frames to drain, and the device goes while they do.
        sender.write(QByteArray("hold\n").repeated(1000));
        sender.closeWriteChannel();
        serve(1000);
        line.hangUp();
    }
    QVERIFY(waitForExit(sender, 30000));
    // The loss is told once: on the answer of the command it failed, or at the stream's end.
    answers += sender.readAllStandardOutput();
    const QString told = QString::fromLocal8Bit(answers + sender.readAllStandardError());
    QCOMPARE(sender.exitCode(), 1);
    for (const QString& words : std::as_const(said))
        QVERIFY2(told.contains(words), qPrintable(told));
    // The panel's list is no way back for a sender.
    QVERIFY2(!told.contains(QStringLiteral("Serial Port")), qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("choose")), qPrintable(told));
}

QTEST_MAIN(LinePace)
#include "tst_line_pace.moc"
