// SPDX-License-Identifier: MIT
// The messages between vx731k-send and the panel, read as outside bytes: whole ones in pieces of
// every size, and hostile ones that end the reader with nothing given.
#include "sending/PanelMessage.h"

#include <QRandomGenerator>
#include <QTest>

using PanelMessage::Kind;

class PanelMessages : public QObject {
    Q_OBJECT

private slots:
    void aMessageSurvivesAnySplit();
    void hostileStreams_data();
    void hostileStreams();
    void theLargestMessageIsTakenAndOneMoreByteIsNot();
    void words_data();
    void words();
    void aLongReasonIsCutAtACharacter();
    void unsentCounts_data();
    void unsentCounts();
    void progress_data();
    void progress();
};

namespace {
// Everything the reader gives for a stream fed in pieces of the given size.
QList<PanelMessage::Message> readAll(PanelMessageReader& reader, QByteArrayView stream,
                                     qsizetype piece) {
    QList<PanelMessage::Message> messages;
    qsizetype at = 0;
    while (at < stream.size() && !reader.faulty()) {
        const qsizetype count = std::min({reader.wanted(), piece, stream.size() - at});
        reader.take(stream.sliced(at, count));
        at += count;
        if (auto message = reader.next())
            messages << *message;
    }
    return messages;
}

QByteArray header(char version, char kind, quint32 length) {
    QByteArray bytes("VXS");
    bytes.append(version).append(kind);
    for (const int shift : {24, 16, 8, 0})
        bytes.append(static_cast<char>((length >> shift) & 0xFF));
    return bytes;
}
} // namespace

void PanelMessages::aMessageSurvivesAnySplit() {
    const QByteArray stream = PanelMessage::encodeCommand({"display", "--hpos", "20"}, 731) +
                              *PanelMessage::encode(Kind::Hello, "/dev/ttyS0") +
                              *PanelMessage::encode(Kind::Sent);
    for (qsizetype piece = 1; piece <= stream.size(); ++piece) {
        PanelMessageReader reader;
        const QList<PanelMessage::Message> messages = readAll(reader, stream, piece);
        QVERIFY2(!reader.faulty(), qPrintable(reader.fault()));
        QCOMPARE(messages.size(), 3);
        const std::optional<PanelMessage::Command> command =
            PanelMessage::commandOf(messages.at(0).body);
        QVERIFY(command);
        QCOMPARE(command->words, QStringList({"display", "--hpos", "20"}));
        QCOMPARE(command->deadlineNs, 731);
        QCOMPARE(messages.at(1).kind, Kind::Hello);
        QCOMPARE(messages.at(1).body, QByteArray("/dev/ttyS0"));
        QCOMPARE(messages.at(2).kind, Kind::Sent);
        QVERIFY(messages.at(2).body.isEmpty());
        QVERIFY(!reader.partway());
    }
}

void PanelMessages::hostileStreams_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("fault");
    QTest::newRow("the panel's own raise request") << QByteArray("raise\n") << "not a vx731k-send";
    QTest::newRow("another version")
        << header(1, 'C', 4) + "run"
        << QStringLiteral("version 1, not %1").arg(PanelMessage::version);
    QTest::newRow("an unknown kind") << header(PanelMessage::version, 'X', 0) << "unknown kind";
    QTest::newRow("a length over 64 KiB")
        << header(PanelMessage::version, 'C', 64 * 1024) + QByteArray(100, 'r')
        << "over the 65536 allowed";
    QTest::newRow("the largest length there is")
        << header(PanelMessage::version, 'C', 0xFFFFFFFF) << "over the";
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(731);
    for (char& byte : noise)
        byte = static_cast<char>(generator.bounded(256));
    noise[0] = 'x'; // random bytes that could start with the magic would be a message
    QTest::newRow("1 MiB of random bytes") << noise << "not a vx731k-send";
}

void PanelMessages::hostileStreams() {
    QFETCH(QByteArray, stream);
    QFETCH(QString, fault);
    PanelMessageReader reader;
    const QList<PanelMessage::Message> messages = readAll(reader, stream, 4096);
    QVERIFY(messages.isEmpty());
    QVERIFY(reader.faulty());
    QVERIFY2(reader.fault().contains(fault), qPrintable(reader.fault()));
    QCOMPARE(reader.wanted(), 0);
    // Bytes after the fault are refused, never kept.
    reader.take("more");
    QVERIFY(!reader.next());
}

void PanelMessages::theLargestMessageIsTakenAndOneMoreByteIsNot() {
    const QByteArray largest(PanelMessage::largestBody, 'a');
    const std::optional<QByteArray> message = PanelMessage::encode(Kind::Failed, largest);
    QVERIFY(message);
    QCOMPARE(message->size(), PanelMessage::largestMessage);
    QVERIFY(!PanelMessage::encode(Kind::Failed, largest + 'a'));
    PanelMessageReader reader;
    QCOMPARE(readAll(reader, *message, 1 << 20).size(), 1);

    PanelMessageReader over;
    readAll(over, header(PanelMessage::version, 'f', PanelMessage::largestBody + 1), 64);
    QVERIFY(over.faulty());

    // A truncated message is still under way, not a message.
    PanelMessageReader truncated;
    QVERIFY(readAll(truncated, message->chopped(1), 4096).isEmpty());
    QVERIFY(truncated.partway());
    QCOMPARE(truncated.wanted(), 1);
    // Taking more than is wanted is a fault.
    truncated.take("ab");
    QVERIFY(truncated.faulty());
}

void PanelMessages::words_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("good");
    QTest::newRow("one word") << QByteArray("run\0", 4) << QStringList{"run"} << true;
    QTest::newRow("two words") << QByteArray("jam\0time\0", 9) << QStringList{"jam", "time"}
                               << true;
    QTest::newRow("UTF-8 word") << QByteArray("time\0\xC3\xA9\0", 8) << QStringList{"time", "é"}
                                << true;
    QTest::newRow("empty") << QByteArray() << QStringList{} << false;
    QTest::newRow("not ended by NUL") << QByteArray("run") << QStringList{} << false;
    QTest::newRow("an empty word") << QByteArray("jam\0\0", 5) << QStringList{} << false;
    QTest::newRow("a lone NUL") << QByteArray("\0", 1) << QStringList{} << false;
    QTest::newRow("bad UTF-8") << QByteArray("time\0\xC3\0", 7) << QStringList{} << false;
    QTest::newRow("an overlong NUL") << QByteArray("run\xC0\x80\0", 6) << QStringList{} << false;
}

void PanelMessages::words() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, words);
    QFETCH(bool, good);
    const std::optional<QStringList> read = PanelMessage::wordsOf(body);
    QCOMPARE(read.has_value(), good);
    if (good) {
        QCOMPARE(*read, words);
        QCOMPARE(PanelMessage::wordsBody(words), body);
    }
}

void PanelMessages::aLongReasonIsCutAtACharacter() {
    const QString reason = QString(PanelMessage::largestBody / 2 + 1, QChar(0xE9)); // é: 2 bytes
    const QByteArray message = PanelMessage::encodeText(Kind::Failed, reason);
    QVERIFY(message.size() <= PanelMessage::largestMessage);
    const std::optional<QString> text =
        PanelMessage::textOf(QByteArrayView(message).sliced(PanelMessage::headerLength));
    QVERIFY(text);
    QVERIFY(reason.startsWith(*text));
    QCOMPARE(text->size(), PanelMessage::largestBody / 2);
}

void PanelMessages::unsentCounts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("good");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray reason("the device went");
    const auto count = [](quint64 bytes) {
        QByteArray eight;
        for (int shift = 56; shift >= 0; shift -= 8)
            eight.append(static_cast<char>((bytes >> shift) & 0xFF));
        return eight;
    };
    QTest::newRow("17 bytes, why") << count(17) + reason << true << 17LL << "the device went";
    QTest::newRow("0 with a reason") << count(0) + reason << true << 0LL << "the device went";
    QTest::newRow("0, no reason") << count(0) << true << 0LL << "";
    QTest::newRow("-1") << count(quint64(-1)) + reason << false << 0LL << "";
    QTest::newRow("the lowest count there is")
        << count(quint64(1) << 63) + reason << false << 0LL << "";
    QTest::newRow("a short body") << count(17).first(7) << false << 0LL << "";
    QTest::newRow("empty") << QByteArray() << false << 0LL << "";
    QTest::newRow("a NUL in the reason")
        << count(17) + QByteArray("gone\0", 5) << false << 0LL << "";
}

// The panel's count of a sender's bytes not sent is outside bytes to the sender: a count below 0
// or a body that holds none is no answer.
void PanelMessages::unsentCounts() {
    QFETCH(QByteArray, body);
    QFETCH(bool, good);
    QFETCH(qint64, bytes);
    QFETCH(QString, reason);
    const std::optional<PanelMessage::Unsent> unsent = PanelMessage::unsentOf(body);
    QCOMPARE(unsent.has_value(), good);
    if (good) {
        QCOMPARE(unsent->bytes, bytes);
        QCOMPARE(unsent->reason, reason);
        QCOMPARE(PanelMessage::encodeUnsent(bytes, reason).sliced(PanelMessage::headerLength),
                 body);
    }
}

void PanelMessages::progress_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("notLeft");
    QTest::addColumn<bool>("counts");
    QTest::newRow("none yet") << QByteArray(8, '\0') << qint64(0) << true;
    QTest::newRow("some") << QByteArray("\0\0\0\0\0\x01\x00\x11", 8) << qint64(65553) << true;
    // A panel's word of progress that counts nothing says only that the drain goes on.
    QTest::newRow("empty") << QByteArray() << qint64(0) << false;
    QTest::newRow("short") << QByteArray(7, '\0') << qint64(0) << false;
    QTest::newRow("long") << QByteArray(9, '\0') << qint64(0) << false;
    QTest::newRow("below 0") << QByteArray(8, '\xFF') << qint64(0) << false;
}

void PanelMessages::progress() {
    QFETCH(QByteArray, body);
    QFETCH(qint64, notLeft);
    QFETCH(bool, counts);
    const std::optional<qint64> read = PanelMessage::progressOf(body);
    QCOMPARE(read.has_value(), counts);
    if (counts) {
        QCOMPARE(*read, notLeft);
        QCOMPARE(PanelMessage::progressBody(notLeft), body);
    }
}

QTEST_GUILESS_MAIN(PanelMessages)
#include "tst_panel_message.moc"
