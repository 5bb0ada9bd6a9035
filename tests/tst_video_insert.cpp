// SPDX-License-Identifier: MIT
// SEND DATA, BLANK, UNBLANK, SET TO DEFAULTS and the H-position range: bytes on the line, what is
// stored and what the operator sees.
#include "panel/Presses.h"
#include "sending/SendArguments.h"
#include "support/PanelFixture.h"

#include <QTest>

class VideoInsert : public QObject {
    Q_OBJECT

private slots:
    void defaultsThenSendData();
    void setToDefaultsSendsOneFrameAndStoresNothing_data();
    void setToDefaultsSendsOneFrameAndStoresNothing();
    void failedDefaultsFrameLeavesEveryControl();
    void blankAndUnblank();
    void sideBySideNarrowsThePosition();
    void widestPositionGoesOutAsOneByte();
    void controlsAloneSendAndStoreNothing();
    void failedFirstFrameSendsAndStoresNothing();
    void aFailedWriteNamesItsPress_data();
    void aFailedWriteNamesItsPress();
    void failedStoreIsReportedOnce();
};

void VideoInsert::defaultsThenSendData() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    defaultsButton(panel)->click();
    // SET TO DEFAULTS puts a single short frame on the line and nothing else; the SEND DATA check
    // below starts from an empty line because readFor() has already taken this frame.
    QCOMPARE(fixture.line(1).readFor(), frame("\x0a"));

    sendDataButton(panel)->click();
    // SEND DATA writes two frames back to back. The total length is checked before the hex text,
    // so a frame of the wrong length fails on the count instead of in a long hex diff.
    const QByteArray expected =
        frame("\x03\x01\x0a\x01\x04\x0a\x0b") + frame(QByteArray("\x00\x0e", 2));
    QCOMPARE(expected.size(), 25);
    QCOMPARE(fixture.line(1).readFor().toHex(' '), expected.toHex(' '));

    // The stored values are raw bar values, not readout numbers. For example, Vpos 10 shows as 54
    // (64 - 10) and Hsize 4 shows as 1 (4 - 3). Wmode 3 and Dmode 1 are the list indices of "Solid
    // (Background)" and "Time & User (Stacked)".
    const QStringList keys{"Hpos", "Vpos", "Hsize", "Vsize", "Wmode", "Dmode", "Font"};
    QStringList values;
    for (const QString& key : keys)
        values << fixture.stored(key);
    QCOMPARE(values, QStringList({"10", "10", "4", "1", "3", "1", "0"}));
    // Sending the defaults must not raise a warning of its own.
    QCOMPARE(fixture.warnings, QStringList());
}

void VideoInsert::setToDefaultsSendsOneFrameAndStoresNothing_data() {
    QTest::addColumn<QString>("startup");
    QTest::newRow("from stored settings")
        << "Hpos=150\nVpos=6\nHsize=15\nVsize=3\nWmode=0\nDmode=2\nGmode=1\nFont=1\n";
    QTest::newRow("already at the defaults")
        << "Hpos=10\nVpos=10\nHsize=4\nVsize=1\nWmode=3\nDmode=1\nGmode=1\nFont=1\n";
    QTest::newRow("side by side") << "Hpos=100\nDmode=0\nGmode=1\nFont=1\n";
}

void VideoInsert::setToDefaultsSendsOneFrameAndStoresNothing() {
    QFETCH(QString, startup);
    PanelFixture fixture;
    fixture.writeStartup(startup);
    P731k& panel = fixture.start();
    // A byte snapshot of the settings store. The press changes every control, yet the store must
    // come out byte for byte the same.
    const QByteArray before = fixture.settingsBytes();

    defaultsButton(panel)->click();
    QCOMPARE(fixture.line(1).readFor(), frame("\x0a"));
    // The readouts show the default raw values through their formulas: H 10, V 54 (64 - 10), H
    // size 1 (raw 4 - 3) and V size 1.
    QCOMPARE(hPositionReadout(panel)->text(), QStringLiteral("10"));
    QCOMPARE(vPositionReadout(panel)->text(), QStringLiteral("54"));
    QCOMPARE(hSizeReadout(panel)->text(), QStringLiteral("1"));
    QCOMPARE(vSizeReadout(panel)->text(), QStringLiteral("1"));
    QCOMPARE(windowModeList(panel)->currentText(), QStringLiteral("Solid (Background)"));
    QCOMPARE(displayModeList(panel)->currentText(), QStringLiteral("Time & User (Stacked)"));
    // The H position bar is back to its full 1 to 194 range, even after the side-by-side row had
    // narrowed its top to 123.
    QCOMPARE(hPositionBar(panel)->topValue(), 194);
    QCOMPARE(hPositionBar(panel)->bottomValue(), 1);
    QVERIFY(blockFontBox(panel)->isChecked());
    // The generator mode list keeps the index startup gave it; the defaults touch only the video
    // insert controls.
    QCOMPARE(generatorModeList(panel)->listIndex(), 1);
    QCOMPARE(fixture.settingsBytes(), before);
}

void VideoInsert::failedDefaultsFrameLeavesEveryControl() {
    PanelFixture fixture;
    // Zelcomm=7 selects Com7, and mapPort points Com7 at a device path that does not exist, so the
    // defaults frame cannot be written.
    fixture.writeStartup(QStringLiteral("Zelcomm=7\nHpos=150\nDmode=2\n"));
    fixture.mapPort(7, QStringLiteral("/dev/vx731k-gone"));
    P731k& panel = fixture.start();
    defaultsButton(panel)->click();
    // One warning comes from start() failing to open the port and the other from the press.
    // aFailedWriteNamesItsPress shows the count after start() is 1.
    QCOMPARE(fixture.warnings.size(), 2);
    // Every control keeps what startup gave it. The H size readout 2 is the value shown when Hsize
    // was never stored.
    QCOMPARE(hPositionBar(panel)->value(), 150);
    QCOMPARE(hPositionReadout(panel)->text(), QStringLiteral("150"));
    QCOMPARE(hSizeReadout(panel)->text(), QStringLiteral("2"));
    QCOMPARE(displayModeList(panel)->listIndex(), 2);
}

void VideoInsert::blankAndUnblank() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    // Snapshot of both position readouts, so the test can show that BLANK and UNBLANK leave them
    // as they are.
    const QString readouts = hPositionReadout(panel)->text() + vPositionReadout(panel)->text();
    blankButton(panel)->click();
    QCOMPARE(fixture.line(1).readFor(), frame("\x0c"));
    unblankButton(panel)->click();
    QCOMPARE(fixture.line(1).readFor(), frame("\x0d"));
    QCOMPARE(hPositionReadout(panel)->text() + vPositionReadout(panel)->text(), readouts);
    // An empty string means no Hpos key was written: blanking and unblanking store nothing.
    QCOMPARE(fixture.stored(QStringLiteral("Hpos")), QString());
}

void VideoInsert::sideBySideNarrowsThePosition() {
    PanelFixture fixture;
    fixture.writeStartup(QStringLiteral("Hpos=150\nDmode=1\n"));
    P731k& panel = fixture.start();
    QCOMPARE(hPositionReadout(panel)->text(), QStringLiteral("150"));

    // Entry 0 is side by side. Its narrower top of 123 pulls the stored 150 down to the new top.
    pickEntry(displayModeList(panel), 0);
    QCOMPARE(hPositionBar(panel)->topValue(), 123);
    QCOMPARE(hPositionBar(panel)->value(), 123);
    QCOMPARE(hPositionReadout(panel)->text(), QStringLiteral("123"));

    // Going back to the wider 194 range does not bring back 150; the value stays where the clamp
    // left it.
    pickEntry(displayModeList(panel), 3);
    QCOMPARE(hPositionBar(panel)->topValue(), 194);
    QCOMPARE(hPositionBar(panel)->value(), 123);
    QCOMPARE(hPositionReadout(panel)->text(), QStringLiteral("123"));
    // Moving the lists and bars sends nothing by itself; only a press writes to the line.
    QCOMPARE(fixture.line(1).readFor(), QByteArray());
}

void VideoInsert::widestPositionGoesOutAsOneByte() {
    PanelFixture fixture;
    // 194 is the top of the stacked range and the largest value the H position bar can hold.
    fixture.writeStartup(QStringLiteral("Hpos=194\nDmode=1\nWmode=2\n"));
    P731k& panel = fixture.start();
    sendDataButton(panel)->click();
    const QByteArray sent = fixture.line(1).readFor();
    QCOMPARE(sent.size(), 25);
    // The fourth bar byte, at index 5, carries the raw H position: 194 goes out as the single byte
    // c2.
    QCOMPARE(sent.left(6).toHex(' '), QByteArray("02 01 0a 01 05 c2"));
    QCOMPARE(fixture.stored(QStringLiteral("Hpos")), QStringLiteral("194"));
}

void VideoInsert::controlsAloneSendAndStoreNothing() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    const QByteArray before = fixture.settingsBytes();
    // One step up per bar. Each readout rises by one whatever its formula: H 10 to 11, V 54 to 55
    // (raw 10 to 9), H size 2 to 3, V size 1 to 2.
    for (QScrollBar* bar : {hPositionBar(panel)->bar(), vPositionBar(panel)->bar(),
                            hSizeBar(panel)->bar(), vSizeBar(panel)->bar()})
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    pickEntry(windowModeList(panel), 0);
    pickEntry(displayModeList(panel), 2);
    blockFontBox(panel)->click();
    QCOMPARE(fixture.line(1).readFor(), QByteArray());
    QCOMPARE(fixture.settingsBytes(), before);
    QCOMPARE(hPositionReadout(panel)->text(), QStringLiteral("11"));
    QCOMPARE(vPositionReadout(panel)->text(), QStringLiteral("55"));
    QCOMPARE(hSizeReadout(panel)->text(), QStringLiteral("3"));
    QCOMPARE(vSizeReadout(panel)->text(), QStringLiteral("2"));
}

void VideoInsert::failedFirstFrameSendsAndStoresNothing() {
    PanelFixture fixture;
    // Com8 is mapped to a device that is not there, so the first SEND DATA frame fails.
    fixture.writeStartup(QStringLiteral("Zelcomm=8\n"));
    fixture.mapPort(8, QStringLiteral("/dev/vx731k-gone"));
    P731k& panel = fixture.start();
    const QByteArray before = fixture.settingsBytes();
    sendDataButton(panel)->click();
    // One beep and one warning come from start() failing on the port, and one of each from the
    // press.
    QCOMPARE(fixture.beeps, 2);
    QCOMPARE(fixture.warnings.size(), 2);
    // The store is unchanged: a send that failed does not save the controls.
    QCOMPARE(fixture.settingsBytes(), before);
}

void VideoInsert::failedStoreIsReportedOnce() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    // Settings writes are broken only after start(), so startup's reading of the settings is not
    // affected.
    fixture.breakSettingsWrites();
    sendDataButton(panel)->click();
    // All 25 bytes still reach the line; only the store fails.
    QCOMPARE(fixture.line(1).readFor().size(), 25);
    // The failed store gives exactly one beep and one warning, not one for each key.
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().startsWith(QStringLiteral(
                 "The frames were sent; only saving the setting failed. The panel will not "
                 "remember the display's position")),
             qPrintable(fixture.warnings.first()));
}

void VideoInsert::aFailedWriteNamesItsPress_data() {
    // Each row pairs a button's object name with the name the warning must give that press.
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("press");
    QTest::newRow("SEND DATA, its first frame") << QByteArray("SendButton") << "SEND DATA";
    QTest::newRow("BLANK") << QByteArray("BlankButton") << "BLANK";
    QTest::newRow("UNBLANK") << QByteArray("UnBlank") << "UNBLANK";
    QTest::newRow("SET TO DEFAULTS") << QByteArray("Reset") << "SET TO DEFAULTS";
    // A port that takes the first frame and refuses the second is not to be had on a terminal:
    // the text is the one the press table gives for it.
    QTest::newRow("SEND DATA, its second frame")
        << QByteArray() << "SEND DATA's FontMode frame was not sent (its DisplaySetup frame was)";
}

void VideoInsert::aFailedWriteNamesItsPress() {
    QFETCH(QByteArray, button);
    QFETCH(QString, press);
    // mapPort below uses this same literal, so the device path quoted in the expected reason
    // matches the mapped one character for character.
    const QString reason = QStringLiteral(
        "Com6 (/dev/vx731k-%1-absent) is not open: there is no such device. It opens again by "
        "itself once its device is there.");
    // The row with no button calls notSentText directly. Index 1 is the failing FontMode frame,
    // and the text also says the DisplaySetup frame before it was sent.
    if (button.isEmpty()) {
        const QList<PlannedFrame> frames{{CommandCode::DisplaySetup, QByteArray(6, '\x01')},
                                         {CommandCode::FontMode, QByteArray(1, '\x01')}};
        QCOMPARE(notSentText(Presses::sendData, frames, 1, reason),
                 press + QStringLiteral(": ") + reason);
        return;
    }
    PanelFixture fixture;
    fixture.writeStartup(QStringLiteral("Zelcomm=6\n"));
    fixture.mapPort(6, QStringLiteral("/dev/vx731k-%1-absent"));
    P731k& panel = fixture.start();
    const QByteArray before = fixture.settingsBytes();
    // start() has already reported the closed Com6 once, so the press must add exactly one more
    // warning.
    QCOMPARE(fixture.warnings.size(), 1);

    panel.findChild<QPushButton*>(QLatin1String(button))->click();
    QCOMPARE(fixture.warnings.size(), 2);
    // A failed first frame is reported as "<press> was not sent: " followed by the port's reason.
    QCOMPARE(fixture.warnings.last(), press + QStringLiteral(" was not sent: ") + reason);
    QCOMPARE(fixture.beeps, 2);
    // No press that fails to send may change the store.
    QCOMPARE(fixture.settingsBytes(), before);
}

QTEST_MAIN(VideoInsert)
#include "tst_video_insert.moc"
