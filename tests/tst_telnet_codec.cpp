// SPDX-License-Identifier: MIT
// The Telnet layer on its own: options, 0xFF doubling, commands cut across reads and a
// subnegotiation cut off by a closed connection.
#include "line/TelnetCodec.h"

#include <QTest>

class TelnetCodecTest : public QObject {
    Q_OBJECT

private slots:
    void serverGreetingIsTakenOut();
    void doubledFfIsOneDataByte();
    void anySplitGivesTheSameResult();
    void subnegotiationCutOffByClose();
    void escapeDoublesOnlyFf();
    void overlongSubnegotiationIsDropped_data();
    void overlongSubnegotiationIsDropped();
};

namespace {
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}
} // namespace

void TelnetCodecTest::serverGreetingIsTakenOut() {
    // ser2net's greeting, a COM-PORT answer, then data with CR, LF and NUL unchanged.
    TelnetCodec codec;
    const QByteArray data = codec.decode(hex("FFFB03FFFD03FFFB01FFFE01FFFD00FFFB00FFFD2C"
                                             "FFFA2C6500004B00FFF0"
                                             "0D000D0A0A0D"));
    QCOMPARE(data, hex("0D000D0A0A0D"));
    const QList<TelnetCodec::Command> commands = codec.takeCommands();
    QCOMPARE(commands.size(), 8);
    QCOMPARE(commands.at(0).verb, TelnetCodec::will);
    QCOMPARE(commands.at(0).option, TelnetCodec::suppressGoAhead);
    QCOMPARE(commands.at(6).verb, TelnetCodec::doOption);
    QCOMPARE(commands.at(6).option, TelnetCodec::comPort);
    QCOMPARE(commands.at(7).verb, TelnetCodec::sb);
    QCOMPARE(commands.at(7).option, TelnetCodec::comPort);
    QCOMPARE(commands.at(7).data, hex("6500004B00"));
    QCOMPARE(codec.takeCommands().size(), 0);
}

void TelnetCodecTest::doubledFfIsOneDataByte() {
    TelnetCodec codec;
    // FF FF is data; FF F1 (NOP) vanishes with its IAC; a doubled FF inside a subnegotiation
    // is one byte of it.
    QCOMPARE(codec.decode(hex("01FFFF02FFF103FFFA2C01FFFF00FFF004")), hex("01FF020304"));
    const QList<TelnetCodec::Command> commands = codec.takeCommands();
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().data, hex("01FF00"));
}

void TelnetCodecTest::anySplitGivesTheSameResult() {
    const QByteArray stream = hex("41FFFB00FF42FFFF43FFFA2C6601FFF0FFFD2C44");
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        TelnetCodec codec;
        QByteArray data = codec.decode(QByteArrayView(stream).first(cut));
        data += codec.decode(QByteArrayView(stream).sliced(cut));
        QCOMPARE(data, hex("41FF4344")); // A, FF, C, D
        QCOMPARE(codec.takeCommands().size(), 3);
    }
    // One byte at a time.
    TelnetCodec codec;
    QByteArray data;
    for (const char byte : stream)
        data += codec.decode(QByteArrayView(&byte, 1));
    QCOMPARE(data, hex("41FF4344"));
}

void TelnetCodecTest::subnegotiationCutOffByClose() {
    TelnetCodec codec;
    QCOMPARE(codec.decode(hex("41FFFA2C6500004B")), hex("41"));
    QVERIFY(codec.insideSubnegotiation());
    QCOMPARE(codec.takeCommands().size(), 0);
    TelnetCodec other;
    other.decode(hex("FFFA2C65FF"));
    QVERIFY(other.insideSubnegotiation());
    other.decode(hex("F0"));
    QVERIFY(!other.insideSubnegotiation());
}

void TelnetCodecTest::escapeDoublesOnlyFf() {
    QCOMPARE(TelnetCodec::escape(hex("00FF0D0AFFFF")), hex("00FFFF0D0AFFFFFFFF"));
    QCOMPARE(TelnetCodec::subnegotiation(TelnetCodec::comPort, hex("01FF")),
             hex("FFFA2C01FFFFFFF0"));
}

void TelnetCodecTest::overlongSubnegotiationIsDropped_data() {
    QTest::addColumn<QByteArray>("body"); // after IAC SB and the option, before IAC SE
    QTest::addColumn<bool>("kept");
    const QByteArray ff(1, '\xFF');
    QTest::newRow("1000 plain bytes") << QByteArray(1000, 'x') << false;
    QTest::newRow("64 bytes, the longest") << QByteArray(64, 'x') << true;
    QTest::newRow("65 bytes") << QByteArray(65, 'x') << false;
    QTest::newRow("64 bytes, every one a doubled FF") << (ff + ff).repeated(64) << true;
    QTest::newRow("63 bytes, then two doubled FF")
        << QByteArray(63, 'x') + (ff + ff).repeated(2) << false;
    QTest::newRow("64 bytes, then a doubled FF") << QByteArray(64, 'x') + ff + ff << false;
    QTest::newRow("1000 doubled FF") << (ff + ff).repeated(1000) << false;
    QTest::newRow("a COM-PORT answer, then doubled FF past the end")
        << hex("6500004B00") + (ff + ff).repeated(60) << false;
}

void TelnetCodecTest::overlongSubnegotiationIsDropped() {
    QFETCH(QByteArray, body);
    QFETCH(bool, kept);
    TelnetCodec codec;
    QCOMPARE(codec.decode(hex("FFFA2C") + body + hex("FFF0") + "after"), QByteArray("after"));
    const QList<TelnetCodec::Command> commands = codec.takeCommands();
    if (!kept) {
        QCOMPARE(commands.size(), 0);
        return;
    }
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().data, TelnetCodec().decode(body));
}

QTEST_GUILESS_MAIN(TelnetCodecTest)
#include "tst_telnet_codec.moc"
