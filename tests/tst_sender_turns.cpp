// SPDX-License-Identifier: MIT
// Two senders through a running panel, to a far end that takes 1920 bytes a second as the unit
// does: one sender's backlog does not hold up the other's commands, each sender's frames arrive
// whole and in their order, and the run of "time now run" follows its preset.
#include "instance/SingleInstance.h"
#include "panel/SenderService.h"
#include "support/ArrivedFrames.h"
#include "support/PanelFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <numeric>

class SenderTurns : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aCommandIsNotHeldBehindAnotherSendersBacklog_data();
    void aCommandIsNotHeldBehindAnotherSendersBacklog();

private:
    void serve(int ms);
    bool waitForExit(QProcess& sender, int timeoutMs);
    // The far end's frames once it has read nothing new for quietMs.
    QList<ArrivedFrame> framesOnceQuiet(int quietMs, int timeoutMs);

    std::unique_ptr<PacedFarEnd> m_far;
    std::unique_ptr<PanelFixture> m_fixture;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<SenderService> m_service;
};

namespace {

// "Com1:" to "Com3:" are the fixture's own terminals.
constexpr int farPort = 5;
const QString farPortName = QStringLiteral("Com5");

QStringList userLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("user %1").arg(i, 8, 10, QLatin1Char('0'));
    return lines;
}

QByteArray asInput(const QStringList& lines) {
    return (lines.join(u'\n') + u'\n').toUtf8();
}

bool isCommand(const ArrivedFrame& frame, CommandCode code) {
    return frame.item.kind == DecodedItem::Kind::Frame && frame.item.command->code == code;
}

} // namespace

void SenderTurns::init() {
    m_far = std::make_unique<PacedFarEnd>();
    if (const char* failed = m_far->open())
        QFAIL(failed);
    m_fixture = std::make_unique<PanelFixture>();
    m_fixture->mapPort(farPort, QString::fromStdString(m_far->devicePath()));
    m_fixture->writeStartup(QStringLiteral("Zelcomm=%1\n").arg(farPort));
    // The socket's folder is the fixture's own.
    qputenv("XDG_RUNTIME_DIR", QFileInfo(m_fixture->settingsPath()).absolutePath().toLocal8Bit());
    m_fixture->start();
    QCOMPARE(m_fixture->panel().unitLink().openDevice(),
             QString::fromStdString(m_far->devicePath()));
    m_instance = std::make_unique<SingleInstance>(m_fixture->settingsPath());
    QVERIFY(m_instance->claim());
    m_service = std::make_unique<SenderService>(*m_instance, m_fixture->panel().unitLink());
    m_instance->windowShown();
}

void SenderTurns::cleanup() {
    m_service.reset();
    m_instance.reset();
    m_fixture.reset();
    m_far.reset();
}

void SenderTurns::serve(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool SenderTurns::waitForExit(QProcess& sender, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (sender.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return sender.state() == QProcess::NotRunning;
}

QList<ArrivedFrame> SenderTurns::framesOnceQuiet(int quietMs, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    std::size_t seen = m_far->bytesRead();
    QDeadlineTimer quiet(quietMs);
    while (!deadline.hasExpired() && !quiet.hasExpired()) {
        serve(20);
        if (const std::size_t now = m_far->bytesRead(); now != seen) {
            seen = now;
            quiet.setRemainingTime(quietMs);
        }
    }
    return arrivedFrames(m_far->arrivals());
}

void SenderTurns::aCommandIsNotHeldBehindAnotherSendersBacklog_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QList<CommandCode>>("frames");

    QTest::newRow("blank") << QStringList{"blank"} << QList<CommandCode>{CommandCode::Blank};
    QTest::newRow("time now run") << QStringList{"time", "now", "run"}
                                  << QList<CommandCode>{CommandCode::TimePreset,
                                                        CommandCode::RunHold};
}

void SenderTurns::aCommandIsNotHeldBehindAnotherSendersBacklog() {
    QFETCH(const QStringList, command);
    QFETCH(const QList<CommandCode>, frames);

    // 3,000 user presets, 51,000 bytes: 26 s of the wire, queued in the panel at once.
    constexpr int lines = 3000;
    QProcess stream;
    stream.start(QStringLiteral(VX731K_SEND), {"--port", farPortName, "-"});
    QVERIFY(stream.waitForStarted());
    stream.write(asInput(userLines(lines)));
    stream.closeWriteChannel();
    // The other sender comes once the stream's frames reach the far end.
    const QDeadlineTimer begun(20000);
    while (m_far->bytesRead() < 2000 && !begun.hasExpired())
        serve(20);
    QVERIFY(m_far->bytesRead() >= 2000);

    QProcess other;
    other.start(QStringLiteral(VX731K_SEND), QStringList{"--port", farPortName} + command);
    QVERIFY(other.waitForStarted());
    QVERIFY(waitForExit(other, 60000));
    QCOMPARE(other.readAllStandardError(), QByteArray());
    QCOMPARE(other.exitCode(), 0);
    QVERIFY(waitForExit(stream, 90000));
    QCOMPARE(stream.readAllStandardError(), QByteArray());
    QCOMPARE(stream.exitCode(), 0);

    const QList<ArrivedFrame> arrived = framesOnceQuiet(300, 10000);
    QList<int> users;
    QList<CommandCode> others;
    QList<qsizetype> othersAt; // where the other sender's frames are among the frames
    for (qsizetype i = 0; i < arrived.size(); ++i) {
        QVERIFY2(arrived.at(i).item.kind == DecodedItem::Kind::Frame,
                 qPrintable(arrived.at(i).item.bytes.toHex(' ')));
        if (isCommand(arrived.at(i), CommandCode::UserPreset)) {
            users << arrived.at(i).item.payload.toInt();
            continue;
        }
        others << arrived.at(i).item.command->code;
        othersAt << i;
    }
    QList<int> expected(lines);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(users, expected);
    QCOMPARE(others, frames);
    // Its frames follow one another, none of the stream's between them.
    QCOMPARE(othersAt.last() - othersAt.first(), othersAt.size() - 1);
    // It went while the stream's backlog was still queued, not behind it: the stream's frames
    // still to come were most of them.
    const qsizetype usersAfter = arrived.size() - 1 - othersAt.last();
    QVERIFY2(usersAfter > lines / 2,
             qPrintable(QStringLiteral("%1 of the stream's frames came after it").arg(usersAfter)));
    QCOMPARE(m_fixture->warnings, QStringList());
}

QTEST_MAIN(SenderTurns)
#include "tst_sender_turns.moc"
