// SPDX-License-Identifier: MIT
// Two senders through a running panel, to a far end that takes 1920 bytes a second as the unit
// does: one sender's backlog does not hold up the other's commands, each sender's frames arrive
// whole and in their order, and the run of "time now run" follows its preset.
#include "support/PacedPanelTest.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <numeric>

class SenderTurns : public PacedPanelTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aCommandIsNotHeldBehindAnotherSendersBacklog_data();
    void aCommandIsNotHeldBehindAnotherSendersBacklog();
};

void SenderTurns::init() {
    startPanel();
}

void SenderTurns::cleanup() {
    stopPanel();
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
