// SPDX-License-Identifier: MIT
// The RFC 2217 set-up's decisions on their own: what the client offers, how it answers the
// server's options, and what the server's answers make of the open.
#include "line/Rfc2217Setup.h"

#include <QTest>

Q_DECLARE_METATYPE(Rfc2217Setup::Verdict)
Q_DECLARE_METATYPE(Rfc2217Setup::Setting)

class Rfc2217SetupTest : public QObject {
    Q_OBJECT

private slots:
    void helloOffersTheOptionsAndAsksForTheLine();
    void answers_data();
    void answers();
    void verdicts_data();
    void verdicts();
};

namespace {

using C = TelnetCodec;
using V = Rfc2217Setup::Verdict;
using S = Rfc2217Setup::Setting;

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// The server's commands as they would come off the wire.
QList<C::Command> commandsOf(const QByteArray& bytes) {
    C codec;
    (void)codec.decode(bytes);
    return codec.takeCommands();
}

// A COM-PORT answer: the setting's command plus 100, and the value in effect.
QByteArray settingAnswer(int command, const QByteArray& value) {
    return C::subnegotiation(C::comPort, QByteArray(1, char(100 + command)) + value);
}

const QByteArray allTaken = settingAnswer(1, hex("00004B00")) + settingAnswer(2, hex("08")) +
                            settingAnswer(3, hex("01")) + settingAnswer(4, hex("01")) +
                            settingAnswer(5, hex("01"));

} // namespace

void Rfc2217SetupTest::helloOffersTheOptionsAndAsksForTheLine() {
    // WILL COM-PORT, WILL and DO BINARY, WILL and DO SUPPRESS-GO-AHEAD, DONT ECHO, then
    // SET-BAUDRATE 19200, SET-DATASIZE 8, SET-PARITY none, SET-STOPSIZE 1, SET-CONTROL none.
    QCOMPARE(Rfc2217Setup::hello(), hex("FFFB2C"
                                        "FFFB00FFFD00"
                                        "FFFB03FFFD03"
                                        "FFFE01"
                                        "FFFA2C0100004B00FFF0"
                                        "FFFA2C0208FFF0"
                                        "FFFA2C0301FFF0"
                                        "FFFA2C0401FFF0"
                                        "FFFA2C0501FFF0"));
}

void Rfc2217SetupTest::answers_data() {
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("replies");
    // ser2net's greeting: every option is one of ours or ECHO, which the client leaves alone.
    QTest::newRow("ser2net's greeting")
        << hex("FFFB03FFFD03FFFB01FFFD00FFFB00FFFD2C") << QByteArray();
    QTest::newRow("DO of another option, once") << hex("FFFD18FFFD18") << hex("FFFC18");
    QTest::newRow("WILL of another option, once") << hex("FFFB1FFFFB1F") << hex("FFFE1F");
    // An option declined once is declined for good, however it is asked again.
    QTest::newRow("DO then WILL of one option") << hex("FFFD05FFFB05") << hex("FFFC05");
    QTest::newRow("WILL ECHO is left alone") << hex("FFFB01") << QByteArray();
    QTest::newRow("DO ECHO is declined") << hex("FFFD01") << hex("FFFC01");
    QTest::newRow("WONT and DONT are not answered") << hex("FFFC18FFFE18") << QByteArray();
    QTest::newRow("a notification is not answered")
        << C::subnegotiation(C::comPort, hex("6A30")) << QByteArray();
}

void Rfc2217SetupTest::answers() {
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, replies);
    Rfc2217Setup setup;
    QByteArray sent;
    for (const C::Command& command : commandsOf(server))
        sent += setup.take(command, true);
    QCOMPARE(sent.toHex(), replies.toHex());
}

void Rfc2217SetupTest::verdicts_data() {
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<bool>("settingUp");
    QTest::addColumn<bool>("decided");
    QTest::addColumn<V>("verdict");
    QTest::addColumn<S>("setting");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("every setting taken")
        << allTaken << true << true << V::Set << S::Speed << QByteArray();
    QTest::newRow("answers in another order")
        << settingAnswer(5, hex("01")) + settingAnswer(3, hex("01")) +
               settingAnswer(1, hex("00004B00")) + settingAnswer(4, hex("01")) +
               settingAnswer(2, hex("08"))
        << true << true << V::Set << S::Speed << QByteArray();
    QTest::newRow("nothing answered")
        << QByteArray() << true << false << V::Unanswered << S::Speed << QByteArray();
    QTest::newRow("the stop bits unanswered")
        << settingAnswer(1, hex("00004B00")) + settingAnswer(2, hex("08")) +
               settingAnswer(3, hex("01")) + settingAnswer(5, hex("01"))
        << true << false << V::Unanswered << S::StopBits << QByteArray();
    QTest::newRow("another speed in effect")
        << settingAnswer(1, hex("00002580")) + allTaken.mid(10) << true << true << V::NotTaken
        << S::Speed << hex("00002580");
    // The first setting not as asked decides, in their order.
    QTest::newRow("parity and flow control not taken")
        << settingAnswer(1, hex("00004B00")) + settingAnswer(2, hex("08")) +
               settingAnswer(3, hex("03")) + settingAnswer(4, hex("01")) +
               settingAnswer(5, hex("03"))
        << true << true << V::NotTaken << S::Parity << hex("03");
    // A later answer replaces an earlier one for the same setting.
    QTest::newRow("an answer taken back") << allTaken + settingAnswer(2, hex("07")) << true << true
                                          << V::NotTaken << S::DataBits << hex("07");
    QTest::newRow("DONT COM-PORT")
        << hex("FFFE2C") << true << true << V::NoComPort << S::Speed << QByteArray();
    // A server that is no client declines COM-PORT as one: that refuses nothing.
    QTest::newRow("WONT COM-PORT")
        << hex("FFFC2C") << true << false << V::Unanswered << S::Speed << QByteArray();
    QTest::newRow("DONT BINARY") << hex("FFFE00") << true << true << V::NoBinary << S::Speed
                                 << QByteArray();
    QTest::newRow("WONT BINARY") << hex("FFFC00") << true << true << V::NoBinary << S::Speed
                                 << QByteArray();
    QTest::newRow("a refusal after every answer")
        << allTaken + hex("FFFE2C") << true << true << V::NoComPort << S::Speed << QByteArray();
    QTest::newRow("answers once the set-up is over")
        << allTaken << false << false << V::Unanswered << S::Speed << QByteArray();
    QTest::newRow("an answer to no setting of ours")
        << settingAnswer(6, hex("01")) + settingAnswer(0, hex("01")) << true << false
        << V::Unanswered << S::Speed << QByteArray();
}

void Rfc2217SetupTest::verdicts() {
    QFETCH(QByteArray, server);
    QFETCH(bool, settingUp);
    QFETCH(bool, decided);
    QFETCH(V, verdict);
    QFETCH(S, setting);
    QFETCH(QByteArray, answer);
    Rfc2217Setup setup;
    for (const C::Command& command : commandsOf(server))
        (void)setup.take(command, settingUp);
    QCOMPARE(setup.decided(), decided);
    const Rfc2217Setup::Result result = setup.result();
    QCOMPARE(result.verdict, verdict);
    if (verdict == V::Unanswered || verdict == V::NotTaken)
        QCOMPARE(result.setting, setting);
    QCOMPARE(result.answer.toHex(), answer.toHex());
}

QTEST_GUILESS_MAIN(Rfc2217SetupTest)
#include "tst_rfc2217_setup.moc"
