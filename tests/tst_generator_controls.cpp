// SPDX-License-Identifier: MIT
// The generator buttons, the mode SET and the preset boxes: bytes at the far end of the line and
// what is stored.
#include "support/PanelFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

class GeneratorControls : public QObject {
    Q_OBJECT

private slots:
    void eachButtonSendsItsFrame_data();
    void eachButtonSendsItsFrame();
    void twoClicksSendTwoIdenticalFrames();
    void presetSendsOnlyEightCharacters_data();
    void presetSendsOnlyEightCharacters();
    void aFailedWriteNamesItsPress_data();
    void aFailedWriteNamesItsPress();
    void keyFilter_data();
    void keyFilter();
    void escapeEmptiesOnlyItsOwnBox();
    void otherRoutesOnlyEverLeaveDigits();
    void modeSetStoresAfterItsFrame();
    void modeSetWithNoPortOpenStoresNothing();
    void modeSetReportsAFailedStore();
};

namespace {
QPushButton* buttonNamed(P731k& panel, const char* name) {
    return panel.findChild<QPushButton*>(QLatin1String(name));
}
} // namespace

void GeneratorControls::eachButtonSendsItsFrame_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("RUN") << QByteArray("Run") << frame(QByteArray("\x01\x03", 2));
    QTest::newRow("HOLD") << QByteArray("Hold") << frame(QByteArray("\x00\x03", 2));
    QTest::newRow("GEN") << QByteArray("GenMode") << frame(QByteArray("\x01\x07", 2));
    QTest::newRow("READ") << QByteArray("ReadMode") << frame(QByteArray("\x00\x07", 2));
    QTest::newRow("REGEN ON") << QByteArray("RegenOn") << frame(QByteArray("\x00\x04", 2));
    QTest::newRow("REGEN OFF") << QByteArray("RegenOff") << frame(QByteArray("\x01\x04", 2));
    QTest::newRow("JAM time") << QByteArray("JamTime") << frame(QByteArray("\x01\x05", 2));
    QTest::newRow("JAM user") << QByteArray("JamUser") << frame(QByteArray("\x00\x05", 2));
    QTest::newRow("CLR time") << QByteArray("ClrTime") << frame(QByteArray("\x01\x06", 2));
    QTest::newRow("CLR user") << QByteArray("ClrUser") << frame(QByteArray("\x00\x06", 2));
    QTest::newRow("mode SET, SMPTE 29.97 stored at first run")
        << QByteArray("ModeSetButton") << frame(QByteArray("\x03\x00", 2));
}

void GeneratorControls::eachButtonSendsItsFrame() {
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, bytes);
    PanelFixture fixture;
    P731k& panel = fixture.start();
    buttonNamed(panel, button.constData())->click();
    QCOMPARE(fixture.line(1).readFor().toHex(' '), bytes.toHex(' '));
    QCOMPARE(fixture.warnings, QStringList());
}

void GeneratorControls::twoClicksSendTwoIdenticalFrames() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    runButton(panel)->click();
    runButton(panel)->click();
    const QByteArray run = frame("\x01\x03");
    QCOMPARE(fixture.line(1).readFor(), run + run);
}

void GeneratorControls::presetSendsOnlyEightCharacters_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // A SET that sends nothing beeps, so that the silence is not taken for a sent preset.
    QTest::addColumn<int>("beeps");
    QTest::newRow("time, seven digits") << "TimeSet"
                                        << "1234567" << QByteArray() << 1;
    QTest::newRow("time, empty") << "TimeSet"
                                 << "" << QByteArray() << 1;
    QTest::newRow("user bits, seven digits") << "UserSet"
                                             << "7654321" << QByteArray() << 1;
    QTest::newRow("time, 12345678") << "TimeSet"
                                    << "12345678" << frame("12345678\x01") << 0;
    QTest::newRow("time, eight nines beyond the range") << "TimeSet"
                                                        << "99999999" << frame("99999999\x01") << 0;
    QTest::newRow("user bits") << "UserSet"
                               << "87654321" << frame("87654321\x02") << 0;
}

void GeneratorControls::presetSendsOnlyEightCharacters() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, beeps);
    PanelFixture fixture;
    P731k& panel = fixture.start();
    auto* edit = panel.findChild<TextBox*>(box);
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
    (box == QLatin1String("TimeSet") ? timeSetButton(panel) : userSetButton(panel))->click();
    const QByteArray sent = fixture.line(1).readFor();
    QCOMPARE(sent, bytes);
    if (!bytes.isEmpty())
        QCOMPARE(sent.size(), 17);
    QCOMPARE(edit->text(), text);
    QCOMPARE(fixture.warnings, QStringList());
    QCOMPARE(fixture.beeps, beeps);
}

void GeneratorControls::aFailedWriteNamesItsPress_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("press");
    QTest::newRow("RUN") << QByteArray("Run") << "RUN";
    QTest::newRow("HOLD") << QByteArray("Hold") << "HOLD";
    QTest::newRow("GEN") << QByteArray("GenMode") << "GEN";
    QTest::newRow("READ") << QByteArray("ReadMode") << "READ";
    QTest::newRow("REGEN ON") << QByteArray("RegenOn") << "REGEN ON";
    QTest::newRow("REGEN OFF") << QByteArray("RegenOff") << "REGEN OFF";
    QTest::newRow("mode SET") << QByteArray("ModeSetButton") << "TC Generator Mode SET";
    QTest::newRow("time SET") << QByteArray("TimeSetButton") << "TIME SET";
    QTest::newRow("user SET") << QByteArray("UserSetButton") << "USER SET";
    QTest::newRow("JAM time") << QByteArray("JamTime") << "TIME JAM";
    QTest::newRow("JAM user") << QByteArray("JamUser") << "USER JAM";
    QTest::newRow("CLR time") << QByteArray("ClrTime") << "TIME CLR";
    QTest::newRow("CLR user") << QByteArray("ClrUser") << "USER CLR";
}

void GeneratorControls::aFailedWriteNamesItsPress() {
    QFETCH(QByteArray, button);
    QFETCH(QString, press);
    PanelFixture fixture;
    fixture.writeStartup(QStringLiteral("Zelcomm=6\n"));
    fixture.mapPort(6, QStringLiteral("/dev/vx731k-absent"));
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings.size(), 1);
    QTest::keyClicks(timePresetBox(panel), QStringLiteral("12345678"));
    QTest::keyClicks(userPresetBox(panel), QStringLiteral("87654321"));

    buttonNamed(panel, button.constData())->click();
    QCOMPARE(fixture.warnings.size(), 2);
    QCOMPARE(fixture.warnings.last(),
             press + QStringLiteral(" was not sent: Com6 (/dev/vx731k-absent) is not open: there "
                                    "is no such device. It opens again by itself once its "
                                    "device is there."));
    QCOMPARE(fixture.beeps, 2);
}

void GeneratorControls::keyFilter_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::newRow("digit") << "12" << int(Qt::Key_3) << "3"
                           << "123";
    QTest::newRow("zero") << "" << int(Qt::Key_0) << "0"
                          << "0";
    QTest::newRow("backspace") << "12" << int(Qt::Key_Backspace) << "\b"
                               << "1";
    QTest::newRow("letter") << "12" << int(Qt::Key_A) << "a"
                            << "12";
    QTest::newRow("space") << "12" << int(Qt::Key_Space) << " "
                           << "12";
    QTest::newRow("minus") << "12" << int(Qt::Key_Minus) << "-"
                           << "12";
    QTest::newRow("colon") << "12" << int(Qt::Key_Colon) << ":"
                           << "12";
    QTest::newRow("enter") << "12" << int(Qt::Key_Return) << "\r"
                           << "12";
    QTest::newRow("ninth digit") << "12345678" << int(Qt::Key_9) << "9"
                                 << "12345678";
    QTest::newRow("escape") << "1234" << int(Qt::Key_Escape) << "\x1b"
                            << "";
}

void GeneratorControls::keyFilter() {
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, after);
    PanelFixture fixture;
    P731k& panel = fixture.start();
    for (TextBox* box : {timePresetBox(panel), userPresetBox(panel)}) {
        box->setText(start);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
        QCOMPARE(box->text(), after);
    }
}

void GeneratorControls::escapeEmptiesOnlyItsOwnBox() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    QTest::keyClicks(timePresetBox(panel), "1234");
    QTest::keyClicks(userPresetBox(panel), "5678");
    QTest::keyClick(timePresetBox(panel), Qt::Key_Escape);
    QCOMPARE(timePresetBox(panel)->text(), QString());
    QCOMPARE(userPresetBox(panel)->text(), QStringLiteral("5678"));
}

void GeneratorControls::otherRoutesOnlyEverLeaveDigits() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    timePresetBox(panel)->setText(QStringLiteral("12"));
    timePresetBox(panel)->end(false);

    QApplication::clipboard()->setText(QStringLiteral("3a4"));
    timePresetBox(panel)->paste();
    QCOMPARE(timePresetBox(panel)->text(), QStringLiteral("12"));
    QTest::keyClick(timePresetBox(panel), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(timePresetBox(panel)->text(), QStringLiteral("12"));

    QApplication::clipboard()->setText(QStringLiteral("345678999"));
    QTest::keyClick(timePresetBox(panel), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(timePresetBox(panel)->text(), QStringLiteral("12345678"));

    userPresetBox(panel)->setText(QStringLiteral("1"));
    QInputMethodEvent compose;
    compose.setCommitString(QStringLiteral("x"));
    QApplication::sendEvent(userPresetBox(panel), &compose);
    QCOMPARE(userPresetBox(panel)->text(), QStringLiteral("1"));
}

void GeneratorControls::modeSetStoresAfterItsFrame() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    pickEntry(generatorModeList(panel), 4);
    // Choosing the mode alone sends and stores nothing.
    QCOMPARE(fixture.line(1).readFor(), QByteArray());
    QCOMPARE(fixture.stored(QStringLiteral("Gmode")), QString());

    generatorModeSetButton(panel)->click();
    QCOMPARE(fixture.line(1).readFor(), frame(QByteArray("\x04\x00", 2)));
    QCOMPARE(fixture.stored(QStringLiteral("Gmode")), QStringLiteral("4"));
}

void GeneratorControls::modeSetWithNoPortOpenStoresNothing() {
    PanelFixture fixture;
    fixture.mapPort(6, QStringLiteral("/dev/vx731k-absent"));
    fixture.writeStartup(QStringLiteral("Zelcomm=6\nGmode=1\n"));
    fixture.mapPort(6, QStringLiteral("/dev/vx731k-absent"));
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings.size(), 1);

    generatorModeList(panel)->setCurrentIndex(2);
    generatorModeSetButton(panel)->click();
    QCOMPARE(fixture.beeps, 2);
    QCOMPARE(fixture.warnings.size(), 2);
    QVERIFY2(
        fixture.warnings.last().contains(QStringLiteral("Com6 (/dev/vx731k-absent) is not open")),
        qPrintable(fixture.warnings.last()));
    QCOMPARE(fixture.stored(QStringLiteral("Gmode")), QStringLiteral("1"));

    // The panel goes on: a port that opens takes the next press.
    pickEntry(portList(panel), 0);
    generatorModeSetButton(panel)->click();
    QCOMPARE(fixture.line(1).readFor(), frame(QByteArray("\x02\x00", 2)));
    QCOMPARE(fixture.stored(QStringLiteral("Gmode")), QStringLiteral("2"));
}

void GeneratorControls::modeSetReportsAFailedStore() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    fixture.breakSettingsWrites();
    generatorModeSetButton(panel)->click();
    QCOMPARE(fixture.line(1).readFor(), frame(QByteArray("\x03\x00", 2)));
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().startsWith(QStringLiteral(
                 "The frames were sent; only saving the setting failed. The panel will not "
                 "remember the generator mode")),
             qPrintable(fixture.warnings.first()));
}

QTEST_MAIN(GeneratorControls)
#include "tst_generator_controls.moc"
