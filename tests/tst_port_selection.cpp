// SPDX-License-Identifier: MIT
// Choosing a port: which port is open afterwards, what is stored, what the operator is told, and
// what happens to bytes received before the open.
#include "line/SerialControl.h"
#include "line/TerminalPort.h"
#include "support/PanelFixture.h"

#include <QTest>

class PortSelection : public QObject {
    Q_OBJECT

private slots:
    void firstOpenStoresThePort();
    void switchingMovesTheLineAndTheStoredPort();
    void repickingTheOpenPortReopensIt();
    void missingDeviceIsReportedAndNotStored();
    void portHeldByAnotherProgramFailsToOpen();
    void storedPortThatCannotOpenIsReportedDuringStartUp();
    void bytesReceivedBeforeTheOpenAreDiscarded();
    void failedStoreLeavesThePortOpenWithPortError();
};

void PortSelection::firstOpenStoresThePort() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    QVERIFY(serialControl(panel)->isOpen());
    QCOMPARE(serialControl(panel)->device(), fixture.line(1).devicePath());
    QCOMPARE(panel.portNumber(), 1);
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("1"));
    QCOMPARE(fixture.warnings, QStringList());
    QCOMPARE(fixture.beeps, 0);
}

void PortSelection::switchingMovesTheLineAndTheStoredPort() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    pickEntry(portList(panel), 1);
    QCOMPARE(panel.portNumber(), 2);
    QCOMPARE(serialControl(panel)->device(), fixture.line(2).devicePath());
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("2"));

    runButton(panel)->click();
    QCOMPARE(fixture.line(2).readFor(), frame("\x01\x03"));
    QCOMPARE(fixture.line(1).readFor(), QByteArray());
}

void PortSelection::repickingTheOpenPortReopensIt() {
    PanelFixture fixture;
    fixture.writeStartup(QStringLiteral("Zelcomm=3\n"));
    P731k& panel = fixture.start();
    fixture.line(3).write("before");
    pickEntry(portList(panel), 2);
    QVERIFY(serialControl(panel)->isOpen());
    QCOMPARE(panel.portError(), 0);
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("3"));
    QByteArray left;
    QVERIFY(!serialControl(panel)->read(left).failed());
    QCOMPARE(left, QByteArray());
    QCOMPARE(fixture.warnings, QStringList());
}

void PortSelection::missingDeviceIsReportedAndNotStored() {
    PanelFixture fixture;
    fixture.mapPort(5, QStringLiteral("/dev/vx731k-no-such-device"));
    P731k& panel = fixture.start();

    pickEntry(portList(panel), 4);
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(QStringLiteral("/dev/vx731k-no-such-device")),
             qPrintable(fixture.warnings.first()));
    QVERIFY(fixture.warnings.first().contains(QStringLiteral("No such file or directory")));
    QVERIFY(!serialControl(panel)->isOpen());
    QCOMPARE(panel.portError(), 1);
    QCOMPARE(panel.portNumber(), 5);
    QCOMPARE(portList(panel)->currentText(), QStringLiteral("Com5:"));
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("1"));

    // With no port open a press is told, and the panel goes on.
    holdButton(panel)->click();
    QCOMPARE(fixture.warnings.size(), 2);
    QCOMPARE(fixture.line(1).readFor(), QByteArray());

    pickEntry(portList(panel), 1);
    QCOMPARE(panel.portError(), 0);
    QVERIFY(serialControl(panel)->isOpen());
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("2"));
    QCOMPARE(fixture.warnings.size(), 2);
}

void PortSelection::portHeldByAnotherProgramFailsToOpen() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    // Another opener holds the device's lock (root passes the kernel's exclusive hold alone).
    TerminalPort other;
    QVERIFY(!other.open(fixture.line(2).devicePath()));

    pickEntry(portList(panel), 1);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(fixture.line(2).devicePath()),
             qPrintable(fixture.warnings.first()));
    QVERIFY(!serialControl(panel)->isOpen());
    QCOMPARE(panel.portError(), 1);
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("1"));
}

void PortSelection::storedPortThatCannotOpenIsReportedDuringStartUp() {
    PanelFixture fixture;
    fixture.writeStartup(QStringLiteral("Zelcomm=4\nHpos=150\nDmode=1\n"));
    fixture.mapPort(4, QStringLiteral("/dev/vx731k-unplugged"));
    P731k& panel = fixture.start();

    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY(!serialControl(panel)->isOpen());
    QCOMPARE(portList(panel)->currentText(), QStringLiteral("Com4:"));
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("4"));
    // The rest of start-up goes on after the box.
    QCOMPARE(hPositionBar(panel)->value(), 150);
    QCOMPARE(hPositionReadout(panel)->text(), QStringLiteral("150"));
}

void PortSelection::bytesReceivedBeforeTheOpenAreDiscarded() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    fixture.line(2).write(QByteArray("\x00\x7fnoise from the unit\r\n", 22));
    QTest::qWait(50);
    pickEntry(portList(panel), 1);

    QByteArray received;
    QVERIFY(!serialControl(panel)->read(received).failed());
    QCOMPARE(received, QByteArray());

    fixture.line(2).write("later");
    QByteArray later;
    QTRY_COMPARE((void(serialControl(panel)->read(received)), later += received),
                 QByteArray("later"));
}

void PortSelection::failedStoreLeavesThePortOpenWithPortError() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    if (!fixture.freezeSettingsFolder())
        QSKIP("this file system cannot make a folder immutable");
    fixture.line(2).write("before");
    QTest::qWait(50);
    pickEntry(portList(panel), 1);

    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().contains(fixture.settingsPath()),
             qPrintable(fixture.warnings.first()));
    QVERIFY2(fixture.warnings.first().startsWith(
                 QStringLiteral("Com2 (") + fixture.line(2).devicePath() +
                 QStringLiteral(") is open and ready. Only saving it as the port for the next "
                                "start failed, because ")),
             qPrintable(fixture.warnings.first()));
    QVERIFY(serialControl(panel)->isOpen());
    QCOMPARE(panel.portError(), 1);
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("1"));
    // The receive buffer is still emptied.
    QByteArray received;
    QVERIFY(!serialControl(panel)->read(received).failed());
    QCOMPARE(received, QByteArray());
}

QTEST_MAIN(PortSelection)
#include "tst_port_selection.moc"
