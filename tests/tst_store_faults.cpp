// SPDX-License-Identifier: MIT
// A settings folder that is full or read-only: every save that fails is told once, the frames
// still go out, and the file that was there keeps every byte.
#include "line/SerialControl.h"
#include "support/PanelFixture.h"

#include <QTest>

class StoreFaults : public QObject {
    Q_OBJECT

private slots:
    void failedSavesAreToldAndLoseNothing_data();
    void failedSavesAreToldAndLoseNothing();
};

void StoreFaults::failedSavesAreToldAndLoseNothing_data() {
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full") << true << "is full. Free some space on it.";
    QTest::newRow("read-only folder") << false << "is read-only. Make it writable";
}

void StoreFaults::failedSavesAreToldAndLoseNothing() {
    QFETCH(bool, diskFull);
    QFETCH(QString, reason);
    PanelFixture fixture;
    fixture.writeStartup(QStringLiteral("Zelcomm=1\nGmode=1\nHpos=20\nDmode=2\n"));
    if (!(diskFull ? fixture.fillSettingsDisk() : fixture.makeSettingsFolderReadOnly()))
        QSKIP("this user may not mount file systems here");
    const QByteArray before = fixture.settingsBytes();
    QVERIFY(before.contains("Gmode=1"));

    // The stored port opens and is the one stored already: nothing needs writing.
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings, QStringList());
    QVERIFY(serialControl(panel)->isOpen());

    pickEntry(portList(panel), 1);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.last().contains(fixture.settingsPath()),
             qPrintable(fixture.warnings.last()));
    QVERIFY2(fixture.warnings.last().contains(reason), qPrintable(fixture.warnings.last()));
    QCOMPARE(panel.portError(), 1);
    QVERIFY(serialControl(panel)->isOpen());

    pickEntry(generatorModeList(panel), 4);
    generatorModeSetButton(panel)->click();
    QCOMPARE(fixture.line(2).readFor(), frame(QByteArray("\x04\x00", 2)));
    QCOMPARE(fixture.warnings.size(), 2);
    QVERIFY2(fixture.warnings.last().contains(QStringLiteral("the generator mode")),
             qPrintable(fixture.warnings.last()));

    sendDataButton(panel)->click();
    QCOMPARE(fixture.line(2).readFor().size(), 25);
    QCOMPARE(fixture.warnings.size(), 3);
    QCOMPARE(fixture.beeps, 3);

    QCOMPARE(fixture.settingsBytes(), before);
}

QTEST_MAIN(StoreFaults)
#include "tst_store_faults.moc"
