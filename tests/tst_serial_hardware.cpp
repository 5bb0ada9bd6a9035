// SPDX-License-Identifier: MIT
// Which devices the serial control refuses as having no serial hardware behind them: only a
// legacy ttyS port of the 8250 family that the kernel reports as PORT_UNKNOWN. Every row of the
// table is what the named kernel driver answers; the open rows go through the serial control.
#include "line/SerialControl.h"
#include "line/SerialDeviceList.h"
#include "line/SerialDevices.h"
#include "line/SerialHardware.h"
#include "ports/OpenFailureWords.h"
#include "support/LineWaits.h"
#include "support/PtyLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

using SerialHardware::DeviceFacts;

Q_DECLARE_METATYPE(std::optional<int>)

class SerialHardwareTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void eachKindOfDevice_data();
    void eachKindOfDevice();
    void theKernelsAnswersForAPseudoTerminal();
    void aLinkIsJudgedByTheDeviceItNames();
    void theMachinesOwnFirstPort();
    void theAdviceNamesAnAdapterByItsStableName();
    void aBareNameLiesUnderDev_data();
    void aBareNameLiesUnderDev();
    void aBareNameIsJudgedAsQtOpensIt();
};

namespace {

const std::optional<int> noAnswer;

void addDeviceRows() {
    QTest::addColumn<QString>("kernelName");
    QTest::addColumn<std::optional<int>>("uartType");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("refused");

    // usb-serial core (drivers/usb/serial/usb-serial.c, serial_get_serial) answers TIOCGSERIAL
    // for every ttyUSB port with line and close times; the drivers' hooks never set a type.
    QTest::newRow("FTDI on ttyUSB0 (ftdi_sio sets flags and baud base, type 0): opens")
        << "ttyUSB0" << std::optional<int>(PORT_UNKNOWN) << "ftdi_sio" << false;
    QTest::newRow("PL2303 on ttyUSB0 (usb-serial core, type 0): opens")
        << "ttyUSB0" << std::optional<int>(PORT_UNKNOWN) << "pl2303" << false;
    QTest::newRow("CH340 on ttyUSB1 (ch341, usb-serial core, type 0): opens")
        << "ttyUSB1" << std::optional<int>(PORT_UNKNOWN) << "ch341-uart" << false;
    QTest::newRow("CP210x on ttyUSB2 (cp210x, usb-serial core, type 0): opens")
        << "ttyUSB2" << std::optional<int>(PORT_UNKNOWN) << "cp210x" << false;
    // cdc-acm (drivers/usb/class/cdc-acm.c, get_serial_info) fills line, close times and baud
    // base, no type.
    QTest::newRow("ACM modem on ttyACM0 (cdc-acm, type 0): opens")
        << "ttyACM0" << std::optional<int>(PORT_UNKNOWN) << "cdc_acm" << false;
    // udev's 60-serial.rules make /dev/serial/by-id/usb-FTDI_…-if00-port0 a link to ../../ttyUSB0.
    QTest::newRow("by-id link to ttyUSB0 (resolves to the FTDI port): opens")
        << "ttyUSB0" << std::optional<int>(PORT_UNKNOWN) << "ftdi_sio" << false;
    // rfcomm's tty (net/bluetooth/rfcomm/tty.c) has no get_serial: the tty core says ENOTTY.
    QTest::newRow("Bluetooth rfcomm0 (no get_serial, ENOTTY): opens")
        << "rfcomm0" << noAnswer << QString() << false;
    // The pty driver (drivers/tty/pty.c) has no get_serial either.
    QTest::newRow("pseudo-terminal pts/3 (no get_serial, ENOTTY): opens")
        << "pts/3" << noAnswer << QString() << false;
    // 8250 core (drivers/tty/serial/8250): the ports the kernel makes up to nr_uarts with no UART
    // found report PORT_UNKNOWN from the serial8250 platform device, or from the serial-base
    // bus's "port" driver on 6.x kernels.
    QTest::newRow("ttyS1 with no UART, serial8250 (older kernels): refused")
        << "ttyS1" << std::optional<int>(PORT_UNKNOWN) << "serial8250" << true;
    QTest::newRow("ttyS0 with no UART, serial-base port driver (6.x kernels): refused")
        << "ttyS0" << std::optional<int>(PORT_UNKNOWN) << "port" << true;
    QTest::newRow("ttyS0 with a 16550A (8250 core reports PORT_16550A): opens")
        << "ttyS0" << std::optional<int>(PORT_16550A) << "port" << false;
    QTest::newRow("ttyS4 with no answer to TIOCGSERIAL: opens")
        << "ttyS4" << noAnswer << "serial8250" << false;
    // A name alike in its start is another device: ttySC is sh-sci's, ttyS10 the 8250's.
    QTest::newRow("ttySC0 of sh-sci, type 0: opens")
        << "ttySC0" << std::optional<int>(PORT_UNKNOWN) << "sh-sci" << false;
    QTest::newRow("ttyS10 with no UART, serial8250: refused")
        << "ttyS10" << std::optional<int>(PORT_UNKNOWN) << "serial8250" << true;
}

} // namespace

void SerialHardwareTest::cleanup() {
    SerialHardware::setFactsProbe({});
}

void SerialHardwareTest::eachKindOfDevice_data() {
    addDeviceRows();
}

// Each kind as the kernel answers it, through the serial control's open with a pseudo-terminal
// standing in for the device: refused rows close the port and say why; the others carry RUN.
void SerialHardwareTest::eachKindOfDevice() {
    QFETCH(QString, kernelName);
    QFETCH(std::optional<int>, uartType);
    QFETCH(QString, driver);
    QFETCH(bool, refused);

    QCOMPARE(SerialHardware::lacksUart({kernelName, uartType, driver}), refused);

    PtyLine line;
    SerialHardware::setFactsProbe([&](const QString&, qintptr) {
        return DeviceFacts{kernelName, uartType, driver};
    });
    SerialControl port;
    const Outcome opened = openLine(port, line.devicePath());
    QCOMPARE(opened.failed(), refused);
    QCOMPARE(port.isOpen(), !refused);
    if (refused) {
        // The line gives the fact; the panel's box words it (tst_messages).
        QCOMPARE(opened.kind(), Outcome::Kind::NoHardware);
        return;
    }
    const QByteArray run("\x01\x03$VX-731K", 10);
    QVERIFY(!port.write(run).failed());
    QCOMPARE(line.readExactly(run.size()), run);
}

void SerialHardwareTest::theKernelsAnswersForAPseudoTerminal() {
    PtyLine line;
    const QByteArray path = line.devicePath().toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    const DeviceFacts facts = SerialHardware::kernelFacts(line.devicePath(), fd);
    ::close(fd);
    QCOMPARE(facts.kernelName, line.devicePath().mid(5));
    QVERIFY(facts.kernelName.startsWith(QStringLiteral("pts/")));
    QCOMPARE(facts.uartType, noAnswer);
    QCOMPARE(facts.driver, QString());
    QVERIFY(!SerialHardware::lacksUart(facts));
}

// A link under another name, as /dev/serial/by-id gives, counts as the device it names.
void SerialHardwareTest::aLinkIsJudgedByTheDeviceItNames() {
    PtyLine line;
    QTemporaryDir dir;
    const QString link =
        dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0"));
    QVERIFY(QFile::link(line.devicePath(), link));
    const DeviceFacts facts = SerialHardware::kernelFacts(link, -1);
    QCOMPARE(facts.kernelName, line.devicePath().mid(5));

    const QString legacy = dir.filePath(QStringLiteral("pci-0000:00:16.3"));
    QVERIFY(QFile::link(QStringLiteral("/dev/ttyS0"), legacy));
    if (!QFile::exists(QStringLiteral("/dev/ttyS0")))
        QSKIP("this machine has no /dev/ttyS0");
    QCOMPARE(SerialHardware::kernelFacts(legacy, -1).kernelName, QStringLiteral("ttyS0"));
}

// The machine's own /dev/ttyS0 with the kernel's real answers, where there is one: its driver is
// of the 8250 family, and it opens exactly when it has a UART.
void SerialHardwareTest::theMachinesOwnFirstPort() {
    const QByteArray device = "/dev/ttyS0";
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        QSKIP("this machine has no /dev/ttyS0 that this user may open");
    serial_struct info{};
    const bool answered = ::ioctl(fd, TIOCGSERIAL, &info) == 0;
    const DeviceFacts facts = SerialHardware::kernelFacts(QString::fromLatin1(device), fd);
    ::close(fd);
    QCOMPARE(facts.kernelName, QStringLiteral("ttyS0"));
    QCOMPARE(facts.uartType.has_value(), answered);
    if (answered)
        QCOMPARE(*facts.uartType, int(info.type));
    QVERIFY2(facts.driver == QLatin1String("serial8250") || facts.driver == QLatin1String("port"),
             qPrintable(facts.driver));
    QCOMPARE(SerialHardware::lacksUart(facts), answered && info.type == PORT_UNKNOWN);
}

// An FTDI adapter as udev lists it, behind the machine's own legacy port in the system's order:
// the [Ports] line offered reaches the adapter by its by-id name.
void SerialHardwareTest::theAdviceNamesAnAdapterByItsStableName() {
    const QString byId =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0");
    SerialDeviceList::setSource([&] {
        return QList<SerialDeviceEntry>{
            {QStringLiteral("/dev/ttyS0"), {}, {}, {}, {}},
            {QStringLiteral("/dev/ttyUSB0"), byId, QStringLiteral("FTDI"),
             QStringLiteral("FT232R USB UART"), QStringLiteral("A10K3XYZ")},
        };
    });
    const QStringList lines =
        SerialDevices::summary(1, QStringLiteral("/home/op/.config/731k/731k.ini")).split(u'\n');
    SerialDeviceList::setSource({});
    QVERIFY2(lines.contains(QStringLiteral("  /dev/ttyUSB0 (%1): FTDI, FT232R USB UART, serial "
                                           "number A10K3XYZ")
                                .arg(byId)),
             qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.last(), QStringLiteral("  Com1=") + byId);
}

// QSerialPort opens a port name without a leading "/", "./" or "../" under /dev
// (QSerialPortInfoPrivate::portNameToSystemLocation, qserialportinfo_unix.cpp).
void SerialHardwareTest::aBareNameLiesUnderDev_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("location");
    QTest::newRow("ttyUSB0") << "ttyUSB0"
                             << "/dev/ttyUSB0";
    QTest::newRow("pts/3") << "pts/3"
                           << "/dev/pts/3";
    QTest::newRow("serial/by-id link") << "serial/by-id/usb-FTDI-if00-port0"
                                       << "/dev/serial/by-id/usb-FTDI-if00-port0";
    QTest::newRow("absolute") << "/dev/ttyS0"
                              << "/dev/ttyS0";
    QTest::newRow("from here") << "./unit"
                               << "./unit";
    QTest::newRow("from above") << "../unit"
                                << "../unit";
}

void SerialHardwareTest::aBareNameLiesUnderDev() {
    QFETCH(QString, name);
    QFETCH(QString, location);
    QCOMPARE(SerialHardware::systemLocation(name), location);
}

// A terminal named as "pts/N", as a [Ports] line may name it, is the kernel's own pts/N.
void SerialHardwareTest::aBareNameIsJudgedAsQtOpensIt() {
    PtyLine line;
    const QString bare = line.devicePath().mid(5);
    QCOMPARE(SerialHardware::kernelFacts(bare, -1).kernelName, bare);
}

QTEST_MAIN(SerialHardwareTest)
#include "tst_serial_hardware.moc"
