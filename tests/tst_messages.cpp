// SPDX-License-Identifier: MIT
// What the operator reads when a port does not open: each common cause in plain words with what
// to do, the technical reason on a line of its own, and no internal key names.
#include "platform/MSComm.h"
#include "platform/OpenFailure.h"
#include "platform/SerialHardware.h"
#include "support/PanelFixture.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryFile>
#include <QTest>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

class Messages : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void eachCauseInPlainWords_data();
    void eachCauseInPlainWords();
    void openFailuresInWords_data();
    void openFailuresInWords();
    void aLegacyPortWithoutAUartDoesNotOpen();
    void theMachinesOwnFirstPort();
};

namespace {

enum class Cause { NoSuchDevice, NotASerialPort, InUse, NoUart };

void expectNoKeyNames(const QStringList& boxes) {
    for (const QString& box : boxes)
        for (const char* key :
             {"Zelcomm", "Hpos", "Vpos", "Hsize", "Vsize", "Wmode", "Dmode", "Gmode", "Font="})
            QVERIFY2(!box.contains(QLatin1String(key)), qPrintable(box));
}

} // namespace

void Messages::cleanup() {
    SerialHardware::setFactsProbe({});
}

void Messages::eachCauseInPlainWords_data() {
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("technical");
    QTest::newRow("no such device")
        << Cause::NoSuchDevice
        << "Cannot open Com4 (/dev/vx731k-none): there is no such device. Check that the unit's "
           "serial adapter is plugged in, or name the right device under [Ports] in "
        << "\n(No such file or directory)";
    QTest::newRow("a regular file")
        << Cause::NotASerialPort << "Cannot open Com4 (@PATH@): it is not a serial port."
        << "\n(Inappropriate ioctl for device)";
    QTest::newRow("held by another program")
        << Cause::InUse
        << "Cannot open Com2 (@PATH@): it is in use by another program (tst_messages, PID "
        << "Close that program, or choose another port.\n(Permission error while locking";
    QTest::newRow("no UART behind the name")
        << Cause::NoUart << "Cannot open Com2 (@PATH@): no serial hardware answers at @PATH@."
        << "Serial devices on this computer:";
}

void Messages::eachCauseInPlainWords() {
    QFETCH(Cause, cause);
    QFETCH(QString, opening);
    QFETCH(QString, technical);
    PanelFixture fixture;
    QString path = fixture.line(2).devicePath();
    int port = 2;
    QSerialPort holder;
    QTemporaryFile regular;
    switch (cause) {
    case Cause::NoSuchDevice:
        path = QStringLiteral("/dev/vx731k-none");
        port = 4;
        break;
    case Cause::NotASerialPort:
        QVERIFY(regular.open());
        path = regular.fileName();
        port = 4;
        break;
    case Cause::InUse:
        holder.setPortName(path);
        QVERIFY(holder.open(QIODevice::ReadWrite));
        break;
    case Cause::NoUart:
        break;
    }
    fixture.mapPort(4, path);
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings, QStringList());
    if (cause == Cause::NoUart)
        SerialHardware::setFactsProbe([](const QString&, qintptr) {
            return SerialHardware::DeviceFacts{QStringLiteral("ttyS1"), PORT_UNKNOWN,
                                               QStringLiteral("serial8250")};
        });
    pickEntry(panel.CommSel, port - 1);

    QCOMPARE(fixture.warnings.size(), 1);
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(panel.PortError, 1);
    QVERIFY(!panel.MSComm1->PortOpen());
    const QString box = fixture.warnings.first();
    QVERIFY2(box.startsWith(QString(opening).replace(QStringLiteral("@PATH@"), path)),
             qPrintable(box));
    QVERIFY2(box.contains(QString(technical).replace(QStringLiteral("@PATH@"), path)),
             qPrintable(box));
    expectNoKeyNames(fixture.warnings);
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("1"));
}

void Messages::openFailuresInWords_data() {
    // Causes this test cannot bring about for real as root (it may open any device).
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    QTest::newRow("no permission")
        << int(QSerialPort::PermissionError) << "Permission denied"
        << "your user may not open it. Add your user to the dialout group (sudo adduser $USER "
           "dialout), then log out and in again.\n(Permission denied)";
    QTest::newRow("locked, no lock file found")
        << int(QSerialPort::PermissionError) << "Permission error while locking the device"
        << "it is in use by another program. Close that program, or choose another port.\n"
           "(Permission error while locking the device)";
    QTest::newRow("a cause without plain words keeps Qt's")
        << int(QSerialPort::ResourceError) << "Input/output error"
        << "Input/output error.";
}

void Messages::openFailuresInWords() {
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    QCOMPARE(explainOpenFailure(QSerialPort::SerialPortError(error), reason,
                                QStringLiteral("/dev/vx731k-none"), QStringLiteral("/x/731k.ini")),
             text);
}

void Messages::aLegacyPortWithoutAUartDoesNotOpen() {
    // Only PORT_UNKNOWN keeps a legacy port shut: a real UART type, or no answer at all, opens
    // as before.
    for (const std::optional<int> type : {std::optional<int>(PORT_16550A), std::optional<int>(),
                                          std::optional<int>(PORT_UNKNOWN)}) {
        SerialHardware::setFactsProbe([type](const QString&, qintptr) {
            return SerialHardware::DeviceFacts{QStringLiteral("ttyS0"), type,
                                               QStringLiteral("port")};
        });
        PanelFixture fixture;
        P731k& panel = fixture.start();
        const bool unknown = type == PORT_UNKNOWN;
        QCOMPARE(panel.MSComm1->PortOpen(), !unknown);
        QCOMPARE(fixture.warnings.size(), unknown ? 1 : 0);
        panel.Run->click();
        QCOMPARE(fixture.line(1).readFor(), unknown ? QByteArray() : frame("\x01\x03"));
    }
}

void Messages::theMachinesOwnFirstPort() {
    const QByteArray device = "/dev/ttyS0";
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        QSKIP("this machine has no /dev/ttyS0 that this user may open");
    serial_struct info{};
    const bool answered = ::ioctl(fd, TIOCGSERIAL, &info) == 0;
    ::close(fd);
    if (!answered)
        QSKIP("/dev/ttyS0 here reports no UART type");

    PanelFixture fixture;
    fixture.mapPort(4, QString::fromLatin1(device));
    P731k& panel = fixture.start();
    pickEntry(panel.CommSel, 3);
    if (info.type == PORT_UNKNOWN) {
        QCOMPARE(fixture.warnings.size(), 1);
        QVERIFY2(fixture.warnings.first().contains(QStringLiteral("no serial hardware answers")),
                 qPrintable(fixture.warnings.first()));
        QVERIFY(!panel.MSComm1->PortOpen());
    } else {
        QCOMPARE(fixture.warnings, QStringList());
        QVERIFY(panel.MSComm1->PortOpen());
    }
}

QTEST_MAIN(Messages)
#include "tst_messages.moc"
