// SPDX-License-Identifier: MIT
// The device that comes back is the device that left: a port's device is remembered by what it is
// (a USB adapter's vendor, product and serial number, else its USB socket; a link; a fixed name),
// and once it is away, only that device is opened again, wherever its tty number went. The rows
// stand for /dev and /sys as the kernel and udev lay them out; one row is checked against this
// machine's own sysfs.
#include "instance/SingleInstance.h"
#include "line/DeviceReturn.h"
#include "line/SerialDeviceList.h"
#include "panel/PanelWords.h"
#include "panel/PortWatch.h"
#include "panel/SenderService.h"
#include "panel/UnitLink.h"
#include "ports/DeviceWords.h"
#include "ports/StartupSettings.h"
#include "protocol/CommandSet.h"
#include "sending/OneCommand.h"
#include "sending/SenderWords.h"
#include "support/DeviceFileRows.h"
#include "support/PtyLine.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using Verdict = DeviceReturn::Verdict;

// What a USB device's string and ID attributes hold, as drivers/usb/core/sysfs.c shows them:
// idVendor and idProduct as four hex digits; manufacturer, product and serial only where the
// device has that string (a CH340's "Mfr=0 … SerialNumber=0" in the kernel's log has neither).
struct Adapter {
    QString vendorId;
    QString productId;
    QString manufacturer;
    QString product;
    QString serial;
};

// Real adapters, as the kernel logs them ("New USB device found, idVendor=0403,
// idProduct=6001", "Product: FT232R USB UART", "Manufacturer: FTDI", "SerialNumber: A50285BI").
const Adapter unitsFtdi{"0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"};
const Adapter otherFtdi{"0403", "6001", "FTDI", "FT232R USB UART", "AB0L4B7Q"};
// A CH340 logs "New USB device strings: Mfr=0, Product=2, SerialNumber=0": no manufacturer or
// serial file, and a product string that varies by batch ("USB2.0-Serial", "USB Serial", even
// "USB2.0-Ser!" in a report to linux-usb).
const Adapter ch340{"1a86", "7523", {}, "USB2.0-Serial", {}};
// QEMU 7.2's usb-serial as a Debian 12 guest's sysfs shows it: the same numbers as an FT232R, its
// own words, and the serial number given to the device.
const Adapter qemuFtdi{"0403", "6001", "QEMU", "QEMU USB SERIAL", "VX1"};
// A device that gives no strings at all ("Mfr=0, Product=0, SerialNumber=0").
const Adapter noStrings{"1a86", "7523", {}, {}, {}};
const Adapter stm32Acm{"0483", "5740", "STMicroelectronics", "STM32 Virtual ComPort",
                       "6D8E3B6C5652"};

const QString hostController = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1");

// The USB device's folder for a port path: drivers/usb/core/usb.c names a device "%d-%s" (bus,
// devpath) and a device behind a hub takes its hub's devpath and ".port", each under its hub:
// usb1/1-1/1-1.4.
QString usbDeviceFolder(const QString& portPath) {
    const QString bus = portPath.section(u'-', 0, 0);
    const QStringList ports = portPath.section(u'-', 1).split(u'.');
    QString folder = hostController;
    QString devpath;
    for (const QString& port : ports) {
        devpath += (devpath.isEmpty() ? QString() : QStringLiteral(".")) + port;
        folder += u'/' + bus + u'-' + devpath;
    }
    return folder;
}

void addAttributes(DeviceFileRows& rows, const QString& usbDevice, const Adapter& adapter) {
    rows.file(usbDevice + QStringLiteral("/idVendor"), adapter.vendorId)
        .file(usbDevice + QStringLiteral("/idProduct"), adapter.productId);
    const QList<std::pair<QString, QString>> strings{{"manufacturer", adapter.manufacturer},
                                                     {"product", adapter.product},
                                                     {"serial", adapter.serial}};
    for (const auto& [name, text] : strings)
        if (!text.isEmpty())
            rows.file(usbDevice + u'/' + name, text);
}

// A usb-serial port (drivers/usb/serial/bus.c names it "ttyUSB%d" under its interface, and
// /sys/class/tty/ttyUSB0/device leads to it); the interface is "%d-%s:%d.%d" (bus, devpath,
// configuration, interface) by drivers/usb/core/message.c.
void usbSerial(DeviceFileRows& rows, const QString& tty, const QString& portPath,
               const Adapter& adapter) {
    const QString usbDevice = usbDeviceFolder(portPath);
    rows.node(QStringLiteral("/dev/") + tty)
        .link(QStringLiteral("/sys/class/tty/%1/device").arg(tty),
              usbDevice + u'/' + portPath + QStringLiteral(":1.0/") + tty);
    addAttributes(rows, usbDevice, adapter);
}

// A cdc-acm tty: drivers/usb/class/cdc-acm.c registers it with the control interface as its
// device, so /sys/class/tty/ttyACM0/device leads to the interface itself (…/1-4:1.0, the tty
// lying at …/1-4:1.0/tty/ttyACM0).
void cdcAcm(DeviceFileRows& rows, const QString& tty, const QString& portPath,
            const Adapter& adapter) {
    const QString usbDevice = usbDeviceFolder(portPath);
    rows.node(QStringLiteral("/dev/") + tty)
        .link(QStringLiteral("/sys/class/tty/%1/device").arg(tty),
              usbDevice + u'/' + portPath + QStringLiteral(":1.0"));
    addAttributes(rows, usbDevice, adapter);
}

// udev's 60-serial.rules: /dev/serial/by-id/usb-$ID_SERIAL-if$ID_USB_INTERFACE_NUM-port0, the
// serial number part of ID_SERIAL left out where the adapter has none.
void byId(DeviceFileRows& rows, const QString& name, const QString& tty) {
    rows.link(QStringLiteral("/dev/serial/by-id/") + name, QStringLiteral("/dev/") + tty);
}

// Identical adapters without a serial number share one by-id name (udev's usb_id puts the vendor
// number where the device has no manufacturer string), and it leads to the one probed last, as
// two QEMU adapters given "serial=" showed in a Debian 12 guest.
const QString sharedCh340Name = QStringLiteral("usb-1a86_USB2.0-Serial-if00-port0");

// An on-board UART of a 6.x kernel: the serial-base bus puts its port device under the PNP
// device (/sys/devices/pnp0/00:00/00:00:0/00:00:0.0 on this test machine's kernel 6.18).
void onBoard(DeviceFileRows& rows) {
    rows.node(QStringLiteral("/dev/ttyS0"))
        .link(QStringLiteral("/sys/class/tty/ttyS0/device"),
              QStringLiteral("/sys/devices/pnp0/00:00/00:00:0/00:00:0.0"));
}

// A pseudo-terminal: devpts makes /dev/pts/N and sysfs has no tty of that name (drivers/tty/
// pty.c registers its slaves with TTY_DRIVER_DYNAMIC_DEV and makes no device for them).
void pseudoTerminal(DeviceFileRows& rows, int number) {
    rows.node(QStringLiteral("/dev/pts/%1").arg(number));
}

enum class Scene {
    SwappedSerials,       // both FTDI adapters replugged, their numbers swapped
    OtherSerialOnly,      // only the other FTDI adapter is back, as ttyUSB0
    SwappedSocketsAlike,  // two CH340 adapters without serial numbers, numbers swapped
    OtherSocketAlikeOnly, // only the CH340 of the other socket is back, as ttyUSB0
    CH340MovedSocket,     // the unit's CH340 is back in another USB socket
    FtdiMovedSocket,      // the unit's FTDI adapter is back in another USB socket, behind a hub
    AcmRenumbered,        // the cdc-acm device is back as ttyACM1
    NothingBack,
    PtyNumberReused, // another program's terminal got the number
    LinkBack,        // the operator's link leads to a new terminal
    OnBoardBack,
};

DeviceFileRows before(Scene scene) {
    DeviceFileRows rows;
    switch (scene) {
    case Scene::SwappedSerials:
    case Scene::OtherSerialOnly:
    case Scene::FtdiMovedSocket:
        usbSerial(rows, "ttyUSB0", "1-2", unitsFtdi);
        usbSerial(rows, "ttyUSB1", "1-3", otherFtdi);
        byId(rows, "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
        break;
    case Scene::SwappedSocketsAlike:
    case Scene::OtherSocketAlikeOnly:
    case Scene::CH340MovedSocket:
    case Scene::NothingBack:
        usbSerial(rows, "ttyUSB0", "1-2", ch340);
        usbSerial(rows, "ttyUSB1", "1-3", ch340);
        byId(rows, sharedCh340Name, "ttyUSB1");
        break;
    case Scene::AcmRenumbered:
        cdcAcm(rows, "ttyACM0", "1-4", stm32Acm);
        break;
    case Scene::PtyNumberReused:
        pseudoTerminal(rows, 6);
        break;
    case Scene::LinkBack:
        pseudoTerminal(rows, 6);
        rows.link("/tmp/vx731k.tty", "/dev/pts/6");
        break;
    case Scene::OnBoardBack:
        onBoard(rows);
        break;
    }
    return rows;
}

DeviceFileRows after(Scene scene) {
    DeviceFileRows rows;
    switch (scene) {
    case Scene::SwappedSerials:
        usbSerial(rows, "ttyUSB0", "1-3", otherFtdi);
        usbSerial(rows, "ttyUSB1", "1-2", unitsFtdi);
        byId(rows, "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB1");
        break;
    case Scene::OtherSerialOnly:
        usbSerial(rows, "ttyUSB0", "1-3", otherFtdi);
        break;
    case Scene::SwappedSocketsAlike:
        usbSerial(rows, "ttyUSB0", "1-3", ch340);
        usbSerial(rows, "ttyUSB1", "1-2", ch340);
        byId(rows, sharedCh340Name, "ttyUSB1");
        break;
    case Scene::OtherSocketAlikeOnly:
        usbSerial(rows, "ttyUSB0", "1-3", ch340);
        byId(rows, sharedCh340Name, "ttyUSB0");
        break;
    case Scene::CH340MovedSocket:
        usbSerial(rows, "ttyUSB0", "1-1.4", ch340);
        byId(rows, sharedCh340Name, "ttyUSB0");
        break;
    case Scene::FtdiMovedSocket:
        usbSerial(rows, "ttyUSB0", "1-1.4", unitsFtdi);
        byId(rows, "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
        break;
    case Scene::AcmRenumbered:
        cdcAcm(rows, "ttyACM1", "1-4", stm32Acm);
        break;
    case Scene::NothingBack:
        break;
    case Scene::PtyNumberReused:
        pseudoTerminal(rows, 6);
        break;
    case Scene::LinkBack:
        pseudoTerminal(rows, 7);
        rows.link("/tmp/vx731k.tty", "/dev/pts/7");
        break;
    case Scene::OnBoardBack:
        onBoard(rows);
        break;
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Scene)
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(DeviceReturn::Rule)

class UsbIdentityTest : public QObject {
    Q_OBJECT

private slots:
    void identityOfTty_data();
    void identityOfTty();
    void backAfterUnplugging_data();
    void backAfterUnplugging();
    void aPortNeverOpenedComesBackByItsName_data();
    void aPortNeverOpenedComesBackByItsName();
    void theWatchOpensOnlyTheDeviceThatLeft_data();
    void theWatchOpensOnlyTheDeviceThatLeft();
    void theWatchTriesADeviceBackAgain_data();
    void theWatchTriesADeviceBackAgain();
    void theDevicesOwnWords_data();
    void theDevicesOwnWords();
    void anotherAdapterWords();
    void thisMachinesSysfs();
    // Last: it gives this process a /dev of its own.
    void aSenderOfThePortsNameReachesTheUnitTheWatchFollowed();
};

void UsbIdentityTest::identityOfTty_data() {
    QTest::addColumn<QString>("tty");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("portPath");
    QTest::newRow("usb-serial") << "ttyUSB0"
                                << "0403"
                                << "A50285BI"
                                << "1-2";
    QTest::newRow("usb-serial behind a hub") << "ttyUSB2"
                                             << "1a86"
                                             << ""
                                             << "1-1.4";
    QTest::newRow("cdc-acm") << "ttyACM0"
                             << "0483"
                             << "6D8E3B6C5652"
                             << "1-4";
    QTest::newRow("on-board UART") << "ttyS0"
                                   << ""
                                   << ""
                                   << "";
    QTest::newRow("no such tty") << "ttyUSB9"
                                 << ""
                                 << ""
                                 << "";
}

void UsbIdentityTest::identityOfTty() {
    QFETCH(QString, tty);
    QFETCH(QString, vendor);
    QFETCH(QString, serial);
    QFETCH(QString, portPath);
    DeviceFileRows rows;
    usbSerial(rows, "ttyUSB0", "1-2", unitsFtdi);
    usbSerial(rows, "ttyUSB2", "1-1.4", ch340);
    cdcAcm(rows, "ttyACM0", "1-4", stm32Acm);
    onBoard(rows);
    const std::optional<UsbIdentity> found = UsbIdentities::ofTty(tty, rows);
    QCOMPARE(found.has_value(), !vendor.isEmpty());
    if (found) {
        QCOMPARE(found->vendorId, vendor);
        QCOMPARE(found->serial, serial);
        QCOMPARE(found->portPath, portPath);
    }
}

void UsbIdentityTest::backAfterUnplugging_data() {
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QString>("named");
    QTest::addColumn<DeviceReturn::Rule>("rule");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("told");
    using Rule = DeviceReturn::Rule;
    const QString byIdName =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    QTest::newRow("serial numbers swapped: found under its new number")
        << Scene::SwappedSerials << "/dev/ttyUSB0" << Rule::ByAdapter << Verdict::Back
        << "/dev/ttyUSB1"
        << "";
    QTest::newRow("serial numbers swapped, by its by-id name")
        << Scene::SwappedSerials << byIdName << Rule::ByAdapter << Verdict::Back << byIdName << "";
    QTest::newRow("another adapter has its name")
        << Scene::OtherSerialOnly << "/dev/ttyUSB0" << Rule::ByAdapter << Verdict::Another << ""
        << "/dev/ttyUSB0 is now FTDI FT232R USB UART serial AB0L4B7Q — not the unit's adapter, "
           "FTDI "
           "FT232R USB UART serial A50285BI";
    QTest::newRow("identical adapters swapped: found by its USB socket")
        << Scene::SwappedSocketsAlike << "/dev/ttyUSB0" << Rule::ByAdapter << Verdict::Back
        << "/dev/ttyUSB1"
        << "";
    // The shared name led to the adapter of 1-3 at the open; swapped, it leads to the other one.
    QTest::newRow("identical adapters swapped, by their shared by-id name: found by its socket")
        << Scene::SwappedSocketsAlike << "/dev/serial/by-id/" + sharedCh340Name << Rule::ByAdapter
        << Verdict::Back << "/dev/ttyUSB0"
        << "";
    QTest::newRow("the identical adapter of the other socket has its name")
        << Scene::OtherSocketAlikeOnly << "/dev/ttyUSB0" << Rule::ByAdapter << Verdict::Another
        << ""
        << "/dev/ttyUSB0 is now USB2.0-Serial on USB port 1-3 — not the unit's adapter, "
           "USB2.0-Serial "
           "on USB port 1-2";
    QTest::newRow("without a serial number, moved to another socket")
        << Scene::CH340MovedSocket << "/dev/ttyUSB0" << Rule::ByAdapter << Verdict::Another << ""
        << "/dev/ttyUSB0 is now USB2.0-Serial on USB port 1-1.4 — not the unit's adapter, "
           "USB2.0-Serial on USB port 1-2";
    QTest::newRow("with a serial number, moved to another socket")
        << Scene::FtdiMovedSocket << "/dev/ttyUSB0" << Rule::ByAdapter << Verdict::Back
        << "/dev/ttyUSB0"
        << "";
    QTest::newRow("cdc-acm back under another number")
        << Scene::AcmRenumbered << "/dev/ttyACM0" << Rule::ByAdapter << Verdict::Back
        << "/dev/ttyACM1"
        << "";
    QTest::newRow("nothing back yet")
        << Scene::NothingBack << "/dev/ttyUSB0" << Rule::ByAdapter << Verdict::Away << ""
        << "";
    QTest::newRow("a pseudo-terminal's number is no identity")
        << Scene::PtyNumberReused << "/dev/pts/6" << Rule::Never << Verdict::NotByItself << ""
        << "";
    QTest::newRow("the operator's link is the identity")
        << Scene::LinkBack << "/tmp/vx731k.tty" << Rule::ByLink << Verdict::Back
        << "/tmp/vx731k.tty"
        << "";
    QTest::newRow("an on-board port by its name")
        << Scene::OnBoardBack << "/dev/ttyS0" << Rule::ByName << Verdict::Back << "/dev/ttyS0"
        << "";
}

void UsbIdentityTest::backAfterUnplugging() {
    QFETCH(Scene, scene);
    QFETCH(QString, named);
    QFETCH(DeviceReturn::Rule, rule);
    QFETCH(Verdict, verdict);
    QFETCH(QString, opened);
    QFETCH(QString, told);
    const DeviceFileRows then = before(scene);
    const DeviceReturn remembered = DeviceReturn::remember(named, then.canonicalPath(named), then);
    QCOMPARE(remembered.rule, rule);

    const DeviceReturn::Finding found = remembered.look(after(scene));
    QCOMPARE(found.verdict, verdict);
    QCOMPARE(found.device, opened);
    if (verdict == Verdict::Another)
        QCOMPARE(DeviceWords::anotherDevice(named, found.now, *remembered.adapter), told);
}

void UsbIdentityTest::aPortNeverOpenedComesBackByItsName_data() {
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QString>("named");
    QTest::addColumn<DeviceReturn::Rule>("rule");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("opened");
    using Rule = DeviceReturn::Rule;
    QTest::newRow("a pseudo-terminal's number, another program's now")
        << Scene::PtyNumberReused << "/dev/pts/6" << Rule::Never << Verdict::NotByItself << "";
    QTest::newRow("an on-board port")
        << Scene::OnBoardBack << "/dev/ttyS0" << Rule::ByName << Verdict::Back << "/dev/ttyS0";
    QTest::newRow("an on-board port by Qt's short name")
        << Scene::OnBoardBack << "ttyS0" << Rule::ByName << Verdict::Back << "/dev/ttyS0";
    QTest::newRow("the operator's link to a terminal")
        << Scene::LinkBack << "/tmp/vx731k.tty" << Rule::ByName << Verdict::Back
        << "/tmp/vx731k.tty";
    QTest::newRow("nothing there yet")
        << Scene::NothingBack << "/dev/ttyUSB0" << Rule::ByName << Verdict::Away << "";
}

// A port chosen that has not opened since has nothing to compare with: whatever comes under its
// name is its device, except under a pseudo-terminal's number, which another terminal takes.
void UsbIdentityTest::aPortNeverOpenedComesBackByItsName() {
    QFETCH(Scene, scene);
    QFETCH(QString, named);
    QFETCH(DeviceReturn::Rule, rule);
    QFETCH(Verdict, verdict);
    QFETCH(QString, opened);
    const DeviceReturn stored = DeviceReturn::unopened(named);
    QCOMPARE(stored.rule, rule);
    QCOMPARE(stored.opensByItself(), rule != DeviceReturn::Rule::Never);
    const DeviceReturn::Finding found = stored.look(after(scene));
    QCOMPARE(found.verdict, verdict);
    QCOMPARE(found.device, opened);
}

void UsbIdentityTest::theWatchOpensOnlyTheDeviceThatLeft_data() {
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("reopened");
    QTest::addColumn<QString>("told");
    QTest::newRow("serial numbers swapped: the unit's adapter under its new number")
        << Scene::SwappedSerials << "/dev/ttyUSB0"
        << "/dev/ttyUSB1"
        << "";
    QTest::newRow("another adapter under the name stays closed")
        << Scene::OtherSerialOnly << "/dev/ttyUSB0"
        << ""
        << "/dev/ttyUSB0 is now FTDI FT232R USB UART serial AB0L4B7Q — not the unit's adapter, "
           "FTDI "
           "FT232R USB UART serial A50285BI";
    QTest::newRow("identical adapters on other USB ports: the one of its port")
        << Scene::SwappedSocketsAlike << "/dev/ttyUSB0"
        << "/dev/ttyUSB1"
        << "";
    QTest::newRow("only the identical adapter of the other port is back")
        << Scene::OtherSocketAlikeOnly << "/dev/ttyUSB0"
        << ""
        << "/dev/ttyUSB0 is now USB2.0-Serial on USB port 1-3 — not the unit's adapter, "
           "USB2.0-Serial "
           "on USB port 1-2";
    QTest::newRow("moved to another USB port, with a serial number")
        << Scene::FtdiMovedSocket << "/dev/ttyUSB0"
        << "/dev/ttyUSB0"
        << "";
    QTest::newRow("moved to another USB port, without one")
        << Scene::CH340MovedSocket << "/dev/ttyUSB0"
        << ""
        << "/dev/ttyUSB0 is now USB2.0-Serial on USB port 1-1.4 — not the unit's adapter, "
           "USB2.0-Serial on USB port 1-2";
    QTest::newRow("nothing back") << Scene::NothingBack << "/dev/ttyUSB0"
                                  << ""
                                  << "";
    QTest::newRow("a pseudo-terminal's number taken again")
        << Scene::PtyNumberReused << "/dev/pts/6"
        << ""
        << "";
    QTest::newRow("the link leads to a new terminal") << Scene::LinkBack << "/tmp/vx731k.tty"
                                                      << "/tmp/vx731k.tty"
                                                      << "";
}

// The panel's watch over the same rows: what it opens once the port's device has gone, and
// what it tells when another device has the name.
void UsbIdentityTest::theWatchOpensOnlyTheDeviceThatLeft() {
    QFETCH(Scene, scene);
    QFETCH(QString, named);
    QFETCH(QString, reopened);
    QFETCH(QString, told);
    DeviceFileRows rows = before(scene);
    bool lineClosed = false;
    QStringList tried;
    PortWatch watch([&] { return lineClosed; }, [&] { return named; },
                    [&](const QString& device, const std::function<void(const Outcome&)>& result) {
                        tried << device;
                        result(Outcome::failure(Outcome::Kind::NoSuchDevice, device));
                    },
                    rows);
    QStringList toldWords;
    QObject::connect(&watch, &PortWatch::anotherDevice,
                     [&](const QString& words) { toldWords << words; });
    watch.remember(named, rows.canonicalPath(named));

    rows = after(scene);
    lineClosed = true;
    QSignalSpy looks(&watch, &PortWatch::looked);
    QTRY_VERIFY(looks.size() >= 3);
    tried.removeDuplicates();
    QCOMPARE(tried, reopened.isEmpty() ? QStringList() : QStringList{reopened});
    QCOMPARE(toldWords, told.isEmpty() ? QStringList() : QStringList{told});
}

void UsbIdentityTest::theWatchTriesADeviceBackAgain_data() {
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<int>("tries");
    QTest::newRow("left plugged in: tried no more") << false << 3;
    QTest::newRow("unplugged and plugged back: three tries again") << true << 6;
}

// A device that is there and would not open for three looks (its permissions not set yet, say)
// waits until it goes; once it is back, it is tried again as a device that has just appeared.
void UsbIdentityTest::theWatchTriesADeviceBackAgain() {
    QFETCH(bool, unplugged);
    QFETCH(int, tries);
    const QString named = QStringLiteral("/dev/ttyUSB0");
    DeviceFileRows rows = before(Scene::FtdiMovedSocket);
    bool lineClosed = false;
    int tried = 0;
    PortWatch watch([&] { return lineClosed; }, [&] { return named; },
                    [&](const QString& device, const std::function<void(const Outcome&)>& result) {
                        ++tried;
                        result(Outcome::failure(Outcome::Kind::PermissionDenied, device));
                    },
                    rows);
    watch.remember(named, rows.canonicalPath(named));

    rows = after(Scene::FtdiMovedSocket);
    lineClosed = true;
    QSignalSpy looks(&watch, &PortWatch::looked);
    // Three tries, then a look that tries no more.
    QTRY_VERIFY_WITH_TIMEOUT(looks.size() >= 4, 10000);
    QCOMPARE(tried, 3);
    if (unplugged) {
        rows = DeviceFileRows();
        const qsizetype away = looks.size();
        QTRY_VERIFY_WITH_TIMEOUT(looks.size() > away, 10000);
        rows = after(Scene::FtdiMovedSocket);
    }
    const qsizetype seen = looks.size();
    QTRY_VERIFY_WITH_TIMEOUT(looks.size() >= seen + 4, 10000);
    QCOMPARE(tried, tries);
}

void UsbIdentityTest::theDevicesOwnWords_data() {
    QTest::addColumn<int>("adapter");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("listed");
    QTest::newRow("a real FT232R") << 0 << "FTDI FT232R USB UART serial A50285BI"
                                   << "FTDI FT232R USB UART, serial number A50285BI";
    // Not "FT232R": 0403:6001 is the FT232AM, BM, R and RL alike, and QEMU's is none of them.
    QTest::newRow("QEMU's usb-serial") << 1 << "QEMU USB SERIAL serial VX1"
                                       << "QEMU USB SERIAL, serial number VX1";
    QTest::newRow("a CH340") << 2 << "USB2.0-Serial on USB port 1-2"
                             << "USB2.0-Serial";
    QTest::newRow("a device without strings") << 3 << "USB device 1a86:7523 on USB port 1-2"
                                              << "USB device 1a86:7523";
    QTest::newRow("cdc-acm") << 4 << "STMicroelectronics STM32 Virtual ComPort serial 6D8E3B6C5652"
                             << "STMicroelectronics STM32 Virtual ComPort, serial number "
                                "6D8E3B6C5652";
}

// Every message and the list of serial devices name an adapter by the words it gives itself in
// sysfs, or by its numbers where it gives none; never by a model guessed from the numbers.
void UsbIdentityTest::theDevicesOwnWords() {
    QFETCH(int, adapter);
    QFETCH(QString, words);
    QFETCH(QString, listed);
    const std::array adapters{unitsFtdi, qemuFtdi, ch340, noStrings, stm32Acm};
    const Adapter& chosen = adapters.at(adapter);
    DeviceFileRows rows;
    const QString tty = adapter == 4 ? QStringLiteral("ttyACM0") : QStringLiteral("ttyUSB0");
    if (adapter == 4)
        cdcAcm(rows, tty, "1-2", chosen);
    else
        usbSerial(rows, tty, "1-2", chosen);
    onBoard(rows);
    const std::optional<UsbIdentity> found = UsbIdentities::ofTty(tty, rows);
    QVERIFY(found);
    QCOMPARE(DeviceWords::adapter(*found), words);
    // What the system's list had: udev's database words for 0403:6001.
    const SerialDeviceEntry system{"/dev/" + tty,
                                   {},
                                   "Future Technology Devices International, Ltd",
                                   "FT232 Serial (UART) IC",
                                   {}};
    QCOMPARE(SerialDeviceList::withOwnWords(system, rows).details(), listed);
    // A port with no USB device behind it keeps the system's words.
    const SerialDeviceEntry onBoardPort{"/dev/ttyS0", {}, {}, "ttyS0", {}};
    QCOMPARE(SerialDeviceList::withOwnWords(onBoardPort, rows), onBoardPort);
}

void UsbIdentityTest::anotherAdapterWords() {
    const UsbIdentity there{"0403", "6001", "FTDI", "FT232R USB UART", "B7", "1-3"};
    const UsbIdentity units{"1a86", "7523", {}, "USB2.0-Serial", {}, "1-2"};
    QCOMPARE(DeviceWords::anotherDevice("/dev/ttyUSB0", there, units),
             QStringLiteral("/dev/ttyUSB0 is now FTDI FT232R USB UART serial B7 — not the unit's "
                            "adapter, USB2.0-Serial on USB port 1-2"));
    const UsbIdentity unknown{"16c0", "0483", "Teensyduino", "USB Serial", {}, "3-1"};
    QCOMPARE(DeviceWords::adapter(unknown),
             QStringLiteral("Teensyduino USB Serial on USB port 3-1"));

    // The port's box, in each program's own way back.
    const QString found = DeviceWords::anotherDevice("/dev/ttyUSB0", there, units);
    const QList<std::pair<const PortWords::WayBack*, QString>> ways{
        {&PanelWords::wayBack(), "To use the device there, choose \"Com1:\" again under "
                                 "\"Serial Port:\"."},
        {&SenderWords::wayBack(), "To use the device there, start vx731k-send again."}};
    for (const auto& [way, advice] : ways) {
        const PortWords words(*way);
        PortWords::Port port;
        port.target = PortTarget{"/dev/ttyUSB0", {}, {}, {}};
        QVERIFY(!words.prepareOpen(port).failed());
        QCOMPARE(words.anotherDevice(port, found),
                 "Com1 (/dev/ttyUSB0) stays closed: " + found +
                     ". It opens by itself once the unit's adapter is back. " + advice);
    }
}

void UsbIdentityTest::thisMachinesSysfs() {
    const DeviceFiles& system = DeviceFiles::system();
    // The on-board row: where this machine has a ttyS0 with a device, it has no USB identity and
    // lies where the row says a 6.x kernel's serial-base bus puts it.
    const QString onBoardDevice = system.canonicalPath("/sys/class/tty/ttyS0/device");
    if (!onBoardDevice.isEmpty()) {
        qInfo("/sys/class/tty/ttyS0/device leads to %s", qPrintable(onBoardDevice));
        QVERIFY(!UsbIdentities::ofTty("ttyS0", system));
        QCOMPARE(UsbIdentities::ttyName("/dev/ttyS0", system), QStringLiteral("ttyS0"));
    }
    // The pseudo-terminal row: no tty of its name in sysfs, so never opened again by itself,
    // while a link to it is.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString pty = QString::fromLocal8Bit(name);
    QCOMPARE(UsbIdentities::ttyName(pty, system), QString());
    QVERIFY(system.canonicalPath("/sys/class/tty/" + pty.mid(5) + "/device").isEmpty());
    QCOMPARE(DeviceReturn::remember(pty, pty, system).rule, DeviceReturn::Rule::Never);
    const QString link =
        QDir::tempPath() +
        QStringLiteral("/tst_usb_identity-%1.tty").arg(QCoreApplication::applicationPid());
    QVERIFY(QFile::link(pty, link));
    const DeviceReturn byLink = DeviceReturn::remember(link, pty, system);
    QCOMPARE(byLink.rule, DeviceReturn::Rule::ByLink);
    QCOMPARE(byLink.look(system).verdict, Verdict::Back);
    QFile::remove(link);
    QCOMPARE(byLink.look(system).verdict, Verdict::Away);
    ::close(slave);
    ::close(master);
}

namespace {

// A /dev of this process's own, in a mount namespace of its own, where links under the adapters'
// names lead to pseudo-terminals; the system's /dev is not touched. Null where it is not made.
const char* ownDev() {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        return "unshare";
    char staging[] = "/tmp/tst_usb_identity-dev-XXXXXX";
    if (!::mkdtemp(staging))
        return "mkdtemp";
    const QString made = QString::fromLocal8Bit(staging);
    const bool mounted = ::mount("none", staging, "tmpfs", 0, "mode=0755") == 0 &&
                         QDir(made).mkdir(QStringLiteral("pts")) &&
                         ::mount("/dev/pts", (made + "/pts").toLocal8Bit().constData(), nullptr,
                                 MS_BIND, nullptr) == 0;
    // The kernel finds a ptmx node's terminals in the "pts" beside where it was opened; root
    // opens devpts's own ptmx whatever its mode.
    bool nodes = mounted && QFile::link(QStringLiteral("pts/ptmx"), made + QStringLiteral("/ptmx"));
    for (const char* node : {"null", "zero", "urandom", "random", "tty"}) {
        const QByteArray target = (made + u'/' + QLatin1String(node)).toLocal8Bit();
        QFile(QString::fromLocal8Bit(target)).open(QIODevice::WriteOnly);
        nodes = nodes && ::mount((QByteArray("/dev/") + node).constData(), target.constData(),
                                 nullptr, MS_BIND, nullptr) == 0;
    }
    const bool moved = nodes && ::mount(staging, "/dev", nullptr, MS_MOVE, nullptr) == 0;
    ::rmdir(staging);
    return moved ? nullptr : "mount";
}

// The adapter's name leads to the terminal that stands for it, or to nothing.
void plug(const QString& name, const QString& terminal) {
    QFile::remove(name);
    if (!terminal.isEmpty())
        QVERIFY(QFile::link(terminal, name));
}

} // namespace

// The unit's adapter leaves /dev/ttyUSB0, another adapter takes the name, and the unit's comes back
// as /dev/ttyUSB1, where the watch opens it. The port's name is the port the panel holds still: a
// sender of it is the panel's, and its frame reaches the unit, none the other adapter.
void UsbIdentityTest::aSenderOfThePortsNameReachesTheUnitTheWatchFollowed() {
    if (::geteuid() != 0)
        QSKIP("only root makes a /dev of its own for the adapters' names");
    if (const char* failed = ownDev())
        QSKIP(qPrintable(QStringLiteral("no /dev of its own: %1").arg(failed)));
    const QString port = QStringLiteral("/dev/ttyUSB0");
    const QString moved = QStringLiteral("/dev/ttyUSB1");
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("731k")));
    QFile::setPermissions(home.filePath(QStringLiteral("731k")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString settings = home.filePath(QStringLiteral("731k/731k.ini"));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Ports]\nCom1=" + port.toUtf8() + "\n");
    file.close();
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("731k")).toLocal8Bit());

    auto unit = std::make_unique<PtyLine>();
    PtyLine other;
    plug(port, unit->devicePath());
    DeviceFileRows rows;
    usbSerial(rows, "ttyUSB0", "1-2", unitsFtdi);
    rows.link(unit->devicePath(), port);

    UnitLink link(rows);
    bool chosen = false;
    link.choosePort(1, [&](const UnitLink::PortChoice&) { chosen = true; });
    QTRY_VERIFY(chosen);
    QVERIFY(link.isOpen());
    SingleInstance instance(settings);
    QVERIFY(instance.claim());
    SenderService service(instance, link);
    instance.windowShown();

    // Unplugged; another adapter takes the name, and the port stays closed.
    QSignalSpy told(&link, &UnitLink::failed);
    unit->hangUp();
    plug(port, other.devicePath());
    rows = DeviceFileRows();
    usbSerial(rows, "ttyUSB0", "1-3", otherFtdi);
    rows.link(other.devicePath(), port);
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 10000);
    QVERIFY(told.last().first().toString().contains(QStringLiteral("stays closed")));
    QVERIFY(!link.isOpen());

    // The unit's adapter on another USB port: opened there.
    unit = std::make_unique<PtyLine>();
    plug(moved, unit->devicePath());
    usbSerial(rows, "ttyUSB1", "1-1.4", unitsFtdi);
    rows.link(unit->devicePath(), moved);
    QTRY_VERIFY_WITH_TIMEOUT(link.isOpen(), 10000);
    QCOMPARE(link.openDevice(), moved);

    QProcess sender;
    sender.setProcessChannelMode(QProcess::MergedChannels);
    sender.start(QStringLiteral(VX731K_SEND), {"--port", "Com1", "run"});
    QTRY_VERIFY_WITH_TIMEOUT(sender.state() == QProcess::NotRunning, 10000);
    const QByteArray said = sender.readAll();
    QVERIFY2(sender.exitCode() == 0, said.constData());
    const OneCommand run = parseOneCommand({"run"}, StartupSettings::readChoice, TimeNow::Taken);
    QCOMPARE(run.frames.size(), 1);
    const QByteArray frame = buildFrame(run.frames.first().code, run.frames.first().payload);
    QCOMPARE(unit->readExactly(frame.size()), frame);
    QCOMPARE(other.readFor(), QByteArray());

    // Unplugged again while the other adapter keeps the name: the port's name is still the
    // panel's, so its sender waits for the unit and nothing reaches the other adapter.
    unit->hangUp();
    plug(moved, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!link.isOpen(), 10000);
    sender.start(QStringLiteral(VX731K_SEND), {"--port", "Com1", "run"});
    QTRY_VERIFY_WITH_TIMEOUT(sender.state() == QProcess::NotRunning, 15000);
    const QByteArray waited = sender.readAll();
    QVERIFY2(sender.exitCode() != 0, waited.constData());
    QVERIFY2(waited.contains("did not open again in time"), waited.constData());
    QCOMPARE(other.readFor(), QByteArray());
    ::umount2("/dev", MNT_DETACH);
}

QTEST_GUILESS_MAIN(UsbIdentityTest)
#include "tst_usb_identity.moc"
