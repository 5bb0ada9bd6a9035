// SPDX-License-Identifier: MIT
// Cutting a byte stream back into frames: every frame the panel can build is found, however the
// stream is split into reads, and bytes that form no frame are reported.
#include "protocol/FrameDecoder.h"

#include <QRandomGenerator>
#include <QTest>

class FrameDecoderTest : public QObject {
    Q_OBJECT

private slots:
    void everyCommandRoundTrips();
    void anySplitFindsTheSameFrames();
    void invalidBytesAreReportedAndDecodingPicksUp_data();
    void invalidBytesAreReportedAndDecodingPicksUp();
    void framesHiddenInNoiseAreFound();
};

namespace {
const QByteArray trailer(frameTrailerText, frameTrailerLength);

QByteArray sampleFrame(const CommandInfo& command, int seed) {
    QByteArray payload;
    for (int i = 0; i < command.payloadLength; ++i)
        payload.append(command.payloadLength == 8 ? char('0' + (seed + i) % 10)
                                                  : char((seed * 37 + i * 11) % 195));
    return buildFrame(command.code, payload);
}

QList<DecodedItem> decodeInPieces(const QByteArray& stream, const QList<qsizetype>& cuts) {
    FrameDecoder decoder;
    QList<DecodedItem> items;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        items += decoder.feed(QByteArrayView(stream).sliced(from, cut - from));
        from = cut;
    }
    items += decoder.feed(QByteArrayView(stream).sliced(from));
    items += decoder.finish();
    return items;
}
} // namespace

void FrameDecoderTest::everyCommandRoundTrips() {
    for (const CommandInfo& command : commandSet) {
        const QByteArray bytes = sampleFrame(command, 3);
        QCOMPARE(bytes.size(), command.payloadLength + 9);
        const QList<DecodedItem> items = decodeInPieces(bytes, {});
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().kind, DecodedItem::Kind::Frame);
        QCOMPARE(items.first().command->code, command.code);
        QCOMPARE(items.first().payload, bytes.left(command.payloadLength));
        QCOMPARE(items.first().bytes, bytes);
    }
}

void FrameDecoderTest::anySplitFindsTheSameFrames() {
    QByteArray stream;
    QList<QByteArray> frames;
    for (int round = 0; round < 20; ++round)
        for (const CommandInfo& command : commandSet) {
            frames << sampleFrame(command, round);
            stream += frames.last();
        }
    QRandomGenerator random(731);
    for (int attempt = 0; attempt < 200; ++attempt) {
        QList<qsizetype> cuts;
        for (qsizetype at = random.bounded(1, 20); at < stream.size(); at += random.bounded(1, 40))
            cuts << at;
        const QList<DecodedItem> items = decodeInPieces(stream, cuts);
        QCOMPARE(items.size(), frames.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            QCOMPARE(items.at(i).bytes, frames.at(i));
    }
    // One byte at a time.
    QList<qsizetype> everyByte;
    for (qsizetype at = 1; at < stream.size(); ++at)
        everyByte << at;
    QCOMPARE(decodeInPieces(stream, everyByte).size(), frames.size());
}

void FrameDecoderTest::invalidBytesAreReportedAndDecodingPicksUp_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected"); // "frame NAME" or "invalid HEX"
    const QByteArray run = QByteArray("\x01\x03", 2) + trailer;
    QTest::newRow("noise before a frame")
        << QByteArray("ab") + run << QStringList{"invalid 6162", "frame RunHold"};
    QTest::newRow("code of no command")
        << QByteArray("\x01\x09", 2) + trailer + run
        << QStringList{"invalid " + (QByteArray("\x01\x09", 2) + trailer).toHex(), "frame RunHold"};
    QTest::newRow("payload cut short")
        << QByteArray("12\x01", 3) + trailer + run
        << QStringList{"invalid " + (QByteArray("12\x01", 3) + trailer).toHex(), "frame RunHold"};
    QTest::newRow("broken trailer then a frame")
        << QByteArray("\x01\x03$VX-7", 7) + run
        << QStringList{"invalid " + QByteArray("\x01\x03$VX-7", 7).toHex(), "frame RunHold"};
    QTest::newRow("bytes left at the end")
        << run + QByteArray("\x0c$VX", 4)
        << QStringList{"frame RunHold", "invalid " + QByteArray("\x0c$VX", 4).toHex()};
}

void FrameDecoderTest::invalidBytesAreReportedAndDecodingPicksUp() {
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);
    QStringList seen;
    for (const DecodedItem& item : decodeInPieces(stream, {}))
        seen << (item.kind == DecodedItem::Kind::Frame
                     ? QStringLiteral("frame ") + QLatin1String(item.command->name)
                     : QStringLiteral("invalid ") + QString::fromLatin1(item.bytes.toHex()));
    QCOMPARE(seen, expected);
}

void FrameDecoderTest::framesHiddenInNoiseAreFound() {
    QRandomGenerator random(1731);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray stream;
        QList<QByteArray> frames;
        for (int i = 0; i < 10; ++i) {
            for (int noise = random.bounded(0, 30); noise > 0; --noise)
                stream.append(char(random.bounded(256)));
            const CommandInfo& command = commandSet.at(random.bounded(int(commandSet.size())));
            frames << sampleFrame(command, attempt + i);
            stream += frames.last();
        }
        QList<QByteArray> found;
        for (const DecodedItem& item : decodeInPieces(stream, {7, 50, 51, 120}))
            if (item.kind == DecodedItem::Kind::Frame)
                found << item.bytes;
        QCOMPARE(found, frames);
    }
}

QTEST_GUILESS_MAIN(FrameDecoderTest)
#include "tst_frame_decoder.moc"
