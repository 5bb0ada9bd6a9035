// SPDX-License-Identifier: MIT
// Start-up against stored settings: what each control shows afterwards, and that nothing is sent
// and nothing rewritten.
#include "line/SerialControl.h"
#include "support/PanelFixture.h"
#include "widgets/DropDownList.h"
#include "widgets/VScrollBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>

// Tests start-up against stored settings: each row writes a [Startup] section or a raw file
// through PanelFixture, starts the panel, then checks what each control, readout and the open port
// show. Restored holds one row's expected values, and firstRun is the set a row falls back to when
// its stored values are bad or out of range. restoresControls compares the settings before and
// after, parsed through QSettings, key by key except the port. handWrittenFileStaysByteForByte
// compares the raw bytes instead.
struct Restored {
    int port;
    int hp, vp, hs, vs;
    int windowMode, displayMode, tcMode;
    bool font;
    int hpTop;
    QStringList readouts; // Hpos, Vpos, Hsize, Vsize
};
Q_DECLARE_METATYPE(Restored)

class LoadSequence : public QObject {
    Q_OBJECT

private slots:
    void restoresControls_data();
    void restoresControls();
    void unreadableFileGivesDefaults_data();
    void unreadableFileGivesDefaults();
    void handWrittenFileStaysByteForByte_data();
    void handWrittenFileStaysByteForByte();
};

namespace {
// With Dmode 0 the horizontal position tops out at 123, so this default row expects hpTop 123,
// where rows with another display mode expect 194.
const Restored firstRun{1, 10, 10, 5, 1, 3, 0, 3, false, 123, {"10", "54", "2", "1"}};
}

void LoadSequence::restoresControls_data() {
    QTest::addColumn<QString>("startup");
    QTest::addColumn<Restored>("expected");

    QTest::newRow("first run") << QString() << firstRun;
    // The readouts are not the bar values: Vpos shows 64 minus the bar (6 gives 58, 10 gives 54)
    // and Hsize shows the bar minus 3 (15 gives 12); Hpos and Vsize show the bar as it is.
    QTest::newRow("everything stored")
        << "Zelcomm=3\nHpos=150\nVpos=6\nHsize=15\nVsize=3\nWmode=1\nDmode=1\nGmode=4\nFont=1\n"
        << Restored{3, 150, 6, 15, 3, 1, 1, 4, true, 194, {"150", "58", "12", "3"}};
    QTest::newRow("values equal to the bars at creation")
        << "Hpos=1\nVpos=63\nHsize=4\nVsize=1\nDmode=2\n"
        << Restored{1, 1, 63, 4, 1, 3, 2, 3, false, 194, {"1", "1", "1", "1"}};
    // Side by side tops out at 123, so a stored 150 is clamped to 123 and not dropped to the
    // default 10.
    QTest::newRow("side by side narrows a stored wide position")
        << "Hpos=150\nDmode=0\n"
        << Restored{1, 123, 10, 5, 1, 3, 0, 3, false, 123, {"123", "54", "2", "1"}};
    QTest::newRow("bad texts take their defaults")
        << "Zelcomm=abc\nHpos=-1\nVpos=99999\nHsize=1e3\nVsize=\" 3\"\nWmode=\"3 "
           "\"\nDmode=\nGmode=7\n"
           "Font=2\n"
        << firstRun;
    // Each value lies just past its control's range, such as Hpos 195 over the top of 194 or port
    // 12, so every one of them falls back to firstRun.
    QTest::newRow("out of range for the control")
        << "Zelcomm=12\nHpos=195\nVpos=5\nHsize=16\nVsize=0\nWmode=4\nDmode=-1\nGmode=5\nFont=-1\n"
        << firstRun;
    // The bad keys take their defaults while the good ones beside them still hold, so one bad
    // value does not void the whole section.
    QTest::newRow("bad keys beside good ones")
        << "Zelcomm=2\nHpos=x\nVpos=20\nHsize=\nVsize=2\nWmode=0\nDmode=3\nGmode=0\nFont=1\n"
        << Restored{2, 10, 20, 5, 2, 0, 3, 0, true, 194, {"10", "44", "2", "2"}};
    QTest::newRow("keys in any case")
        << "hpos=150\nDMODE=1\n"
        << Restored{1, 150, 10, 5, 1, 3, 1, 3, false, 194, {"150", "54", "2", "1"}};
    QTest::newRow("a list of values is no value") << "Hpos=1,2\n" << firstRun;
    QTest::newRow("no [Startup] section") << "" << firstRun;
}

void LoadSequence::restoresControls() {
    QFETCH(QString, startup);
    QFETCH(Restored, expected);

    PanelFixture fixture;
    fixture.writeStartup(startup);
    // The file is captured before start so the end of the test can tell which keys start-up
    // rewrote.
    const QByteArray before = fixture.settingsBytes();
    P731k& panel = fixture.start();

    QCOMPARE(fixture.warnings, QStringList());
    QCOMPARE(portList(panel)->listIndex(), expected.port - 1);
    QCOMPARE(portList(panel)->currentText(), QStringLiteral("Com%1:").arg(expected.port));
    QCOMPARE(panel.portNumber(), expected.port);
    QCOMPARE(panel.portError(), 0);
    QCOMPARE(hPositionBar(panel)->value(), expected.hp);
    QCOMPARE(vPositionBar(panel)->value(), expected.vp);
    QCOMPARE(hSizeBar(panel)->value(), expected.hs);
    QCOMPARE(vSizeBar(panel)->value(), expected.vs);
    QCOMPARE(windowModeList(panel)->listIndex(), expected.windowMode);
    QCOMPARE(displayModeList(panel)->listIndex(), expected.displayMode);
    QCOMPARE(generatorModeList(panel)->listIndex(), expected.tcMode);
    QCOMPARE(blockFontBox(panel)->isChecked(), expected.font);
    QCOMPARE(hPositionBar(panel)->topValue(), expected.hpTop);
    QCOMPARE(hPositionBar(panel)->bottomValue(), 1);
    const QStringList readouts{hPositionReadout(panel)->text(), vPositionReadout(panel)->text(),
                               hSizeReadout(panel)->text(), vSizeReadout(panel)->text()};
    QCOMPARE(readouts, expected.readouts);
    QCOMPARE(timePresetBox(panel)->text(), QString());
    QCOMPARE(userPresetBox(panel)->text(), QString());

    // Nothing may be sent to the unit merely by starting up.
    QCOMPARE(fixture.line(expected.port).readFor(), QByteArray());

    // Only the port that opened is written; every other line stays as it was.
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QString::number(expected.port));
    QSettings written(fixture.settingsPath(), QSettings::IniFormat);
    // QSettings reads only from a file, so the old bytes are copied into a temporary one to
    // compare key by key with the file as written now.
    QTemporaryFile beforeFile;
    QVERIFY(beforeFile.open());
    beforeFile.write(before);
    beforeFile.flush();
    QSettings original(beforeFile.fileName(), QSettings::IniFormat);
    for (const QString& key : original.allKeys())
        if (key != QLatin1String("Startup/Zelcomm"))
            QCOMPARE(written.value(key), original.value(key));
}

void LoadSequence::unreadableFileGivesDefaults_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("keptAsIs");
    QTest::newRow("garbage bytes")
        << QByteArray("[Startup\nHpos=150\n\x01\x02\xff\xfe=\n[Ports\n", 28) << true;
    QTest::newRow("an empty file") << QByteArray() << false;
}

void LoadSequence::unreadableFileGivesDefaults() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, keptAsIs);
    PanelFixture fixture;
    fixture.writeRawSettings(contents);
    P731k& panel = fixture.start();

    // Port 1 is then the system's first port, which this machine may not have.
    QCOMPARE(portList(panel)->listIndex(), 0);
    QCOMPARE(hPositionBar(panel)->value(), 10);
    QCOMPARE(displayModeList(panel)->listIndex(), 0);
    QCOMPARE(generatorModeList(panel)->listIndex(), 3);
    QCOMPARE(hSizeReadout(panel)->text(), QStringLiteral("2"));
    // A file that cannot be parsed is left untouched, while an empty one gets no Hpos written into
    // it.
    if (keptAsIs)
        QCOMPARE(fixture.settingsBytes(), contents);
    else
        QVERIFY(fixture.stored(QStringLiteral("Hpos")).isNull());
}

void LoadSequence::handWrittenFileStaysByteForByte_data() {
    QTest::addColumn<QString>("startup");
    QTest::addColumn<int>("hpos");
    QTest::newRow("comments and spacing") << "; the studio's unit\nZelcomm = 1\nHpos = 77\n" << 77;
    QTest::newRow("duplicate keys, the last one holds") << "Zelcomm=1\nHpos=5\nHpos=66\n" << 66;
    // The value is too large for an int, so it fails to convert and Hpos takes its default of 10.
    QTest::newRow("a huge value") << "Zelcomm=1\nHpos=123456789012345678901234567890\n" << 10;
    QTest::newRow("bad values beside the port") << "Zelcomm=1\nHpos=abc\nFont=yes\n" << 10;
}

// Every row stores Zelcomm=1, the port that opens, so start-up has nothing to write, and comments,
// spacing, duplicate keys and bad values must all survive unchanged.
void LoadSequence::handWrittenFileStaysByteForByte() {
    QFETCH(QString, startup);
    QFETCH(int, hpos);
    PanelFixture fixture;
    fixture.writeStartup(startup);
    const QByteArray before = fixture.settingsBytes();
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings, QStringList());
    QVERIFY(serialControl(panel)->isOpen());
    QCOMPARE(hPositionBar(panel)->value(), hpos);
    QCOMPARE(fixture.settingsBytes(), before);
}

QTEST_MAIN(LoadSequence)
#include "tst_load_sequence.moc"
