// SPDX-License-Identifier: MIT
// Each system's rule for the device behind "Com1:" to "Com9:", and [Ports] above every rule.
#include "platform/PortNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class PortNames : public QObject {
    Q_OBJECT

private slots:
    void eachSystemsRule_data();
    void eachSystemsRule();
    void portsSectionHoldsEverywhere();
};

void PortNames::eachSystemsRule_data() {
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    QTest::newRow("Linux Com1") << int(HostSystem::Linux) << 1 << "/dev/ttyS0";
    QTest::newRow("Linux Com9") << int(HostSystem::Linux) << 9 << "/dev/ttyS8";
    QTest::newRow("Windows Com1") << int(HostSystem::Windows) << 1 << "COM1";
    QTest::newRow("Windows Com9") << int(HostSystem::Windows) << 9 << "COM9";
    QTest::newRow("macOS has no numbered ports") << int(HostSystem::MacOS) << 1 << "";
}

void PortNames::eachSystemsRule() {
    QFETCH(int, system);
    QFETCH(int, port);
    QFETCH(QString, device);
    QCOMPARE(systemDeviceForPort(port, HostSystem(system)), device);
}

void PortNames::portsSectionHoldsEverywhere() {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("731k")));
    QFile file(home.path() + QStringLiteral("/731k/731k.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Ports]\nCom2 = /dev/serial/by-id/usb-FTDI-if00-port0 ; the studio's adapter\n");
    file.close();
    QCOMPARE(hostDeviceForPort(QStringLiteral("731k"), 2),
             QStringLiteral("/dev/serial/by-id/usb-FTDI-if00-port0"));
    QCOMPARE(hostDeviceForPort(QStringLiteral("731k"), 3), systemDeviceForPort(3, thisSystem()));
}

QTEST_GUILESS_MAIN(PortNames)
#include "tst_port_names.moc"
