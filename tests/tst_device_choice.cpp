// SPDX-License-Identifier: MIT
// Choosing the device behind a port in the window, as an operator does it, and the chosen port
// coming back by itself when its device returns.
#include "line/SerialControl.h"
#include "line/SerialDeviceList.h"
#include "panel/DeviceDialog.h"
#include "support/PanelFixture.h"
#include "widgets/Feedback.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

class DeviceChoice : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenFromTheFailureBox_data();
    void chosenFromTheFailureBox();
    void aNetworkAddressThroughTheSimulator();
    void aDeviceThatDoesNotOpenKeepsTheDialogAndThePort();
    void aCorrectedDeviceIsUsedAfterAFailedTry();
    void anUnreadableSettingsFileStillOpensForThisRun_data();
    void anUnreadableSettingsFileStillOpensForThisRun();
    void cancelChangesNothing();
    void blanksAroundWhatIsTyped_data();
    void blanksAroundWhatIsTyped();
    void theListShowsWhatIsPresent();
    void keyboardAndScreenReaders();
    void theListsMenuFromMouseAndKeys();
    void theListTellsWhatItsPortReaches();
    void aVanishedDeviceComesBackByItself();
    void aPseudoTerminalsNumberIsNoIdentity();
    void aDeviceHeldByAnotherProgramIsTakenOnceFree();
    void theHolderNamedIsTheCurrentOne();
    void aDeviceMissingAtStartComesBackAndItsBoxCloses();
    void aServerThatStartsLateIsTaken();
    void theListTellsWhyAServerDidNotOpen();
    void escapeAnswersAPortBox();
    void aConnectionItsServerClosedIsLeftToTheOperator();
    void aDeviceTheFileCannotHoldComesBackAsChosen();
};

namespace {

const QString unusedDevice = QStringLiteral("/dev/ttyS8");

// What a test leaves to run later; gone at its end, so that nothing outlives what it captured.
QObject*& pendingSteps() {
    static QObject* owner = nullptr;
    return owner;
}

// Runs step on the device dialog once it is up, inside its own event loop; a dialog still up
// 10 s later is cancelled, so that a failing step cannot hang the test.
void whenDialogUp(const std::function<void(DeviceDialog&)>& step) {
    auto* poll = new QTimer(pendingSteps());
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, step, deadline = QDeadlineTimer(10000)] {
        auto* dialog = qobject_cast<DeviceDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            poll->stop();
            poll->deleteLater();
            step(*dialog);
            QTimer::singleShot(10000, dialog, &QDialog::reject);
        } else if (deadline.hasExpired()) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

QLineEdit* fieldOf(DeviceDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("DeviceField"));
}

void typeDevice(DeviceDialog& dialog, const QString& device) {
    QLineEdit* field = fieldOf(dialog);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, device);
}

QString reasonShown(DeviceDialog& dialog) {
    const auto* reason = dialog.findChild<QLabel*>(QStringLiteral("DeviceReason"));
    return reason->isVisible() ? reason->text() : QString();
}

QByteArray withPaths(QByteArray bytes, const QString& first, const QString& second) {
    return bytes.replace("@ONE@", first.toUtf8()).replace("@TWO@", second.toUtf8());
}

// vx731k-sim on a fixed name or a network port; what it prints is kept.
class Simulator {
public:
    explicit Simulator(const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(VX731K_SIM), arguments);
    }
    ~Simulator() { stop(); }
    bool printed(const QByteArray& text, int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_output.contains(text) && !deadline.hasExpired()) {
            QTest::qWait(20);
            m_output += m_process.readAll();
        }
        return m_output.contains(text);
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Settings whose chosen port, Com6, is a raw network port on this machine.
QByteArray comSixOnTheNetwork(quint16 port) {
    return QStringLiteral("[Ports]\nCom6=tcp://127.0.0.1:%1\n[Startup]\nZelcomm=6\n")
        .arg(port)
        .toUtf8();
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

void DeviceChoice::init() {
    pendingSteps() = new QObject;
    if (QFileInfo::exists(unusedDevice))
        QSKIP("this machine has a device at /dev/ttyS8, which these tests take as missing");
}

void DeviceChoice::cleanup() {
    delete std::exchange(pendingSteps(), nullptr);
    setPortWarningAnswerer({});
    SerialDeviceList::setSource({});
}

void DeviceChoice::chosenFromTheFailureBox_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("offered");
    // Com9 has no device here: the system's /dev/ttyS8 is missing, or [Other] names Com9, so the
    // system's device is not taken in its place.
    QTest::newRow("the port's line changed, its comment kept")
        << QByteArray("; the studio's unit\n[Ports]\nCom1=@ONE@\nCom9=/dev/vx731k-gone ; old\n"
                      "\n[Startup]\nZelcomm=9\n")
        << QByteArray("; the studio's unit\n[Ports]\nCom1=@ONE@\nCom9=@TWO@ ; old\n"
                      "\n[Startup]\nZelcomm=9\n")
        << "/dev/vx731k-gone";
    QTest::newRow("a line added to [Ports], CRLF and another section kept")
        << QByteArray("[Ports]\r\nCom1=@ONE@\r\n[Other]\r\nCom9=x\r\n[Startup]\r\nZelcomm=9\r\n")
        << QByteArray("[Ports]\r\nCom1=@ONE@\r\nCom9=@TWO@\r\n[Other]\r\nCom9=x\r\n"
                      "[Startup]\r\nZelcomm=9\r\n")
        << "";
    QTest::newRow("[Ports] added at the end")
        << QByteArray("# mine\n[Startup]\nZelcomm=9\n")
        << QByteArray("# mine\n[Startup]\nZelcomm=9\n\n[Ports]\nCom9=@TWO@\n") << unusedDevice;
}

// A port with no device at start: the box, "Choose a device…", a pseudo-terminal's path typed in
// the field, Enter: the port opens, nothing is sent, and RUN reaches that terminal.
void DeviceChoice::chosenFromTheFailureBox() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, offered);
    PanelFixture fixture;
    const QString one = fixture.line(1).devicePath();
    const QString two = fixture.line(2).devicePath();
    fixture.writeRawSettings(withPaths(before, one, two));
    setPortWarningAnswerer([] { return PortWarningAnswer::ChooseDevice; });

    QString title;
    QString shown;
    bool closed = false;
    whenDialogUp([&](DeviceDialog& dialog) {
        title = dialog.windowTitle();
        shown = fieldOf(dialog)->text();
        typeDevice(dialog, two);
        QTest::keyClick(fieldOf(dialog), Qt::Key_Return);
        closed = !dialog.isVisible();
    });
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.first().startsWith(QStringLiteral("Cannot open Com9")),
             qPrintable(fixture.warnings.first()));
    QTRY_VERIFY(closed);
    QCOMPARE(title, QStringLiteral("Device for Com9"));
    QCOMPARE(shown, offered);
    QCOMPARE(fixture.warnings.size(), 1);
    QCOMPARE(fixture.settingsBytes(), withPaths(after, one, two));
    QCOMPARE(fixture.line(2).readFor(), QByteArray());

    setPortWarningAnswerer({});
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QCOMPARE(fixture.line(2).readFor(), frame("\x01\x03"));
    QCOMPARE(fixture.line(1).readFor(), QByteArray());
    QCOMPARE(fixture.warnings.size(), 1);
}

void DeviceChoice::aNetworkAddressThroughTheSimulator() {
    const quint16 port = freePort();
    Simulator sim({QStringLiteral("--listen"), QString::number(port)});
    QVERIFY(sim.printed("serving tcp://127.0.0.1:"));
    PanelFixture fixture;
    fixture.writeRawSettings("[Startup]\nZelcomm=9\n");
    setPortWarningAnswerer([] { return PortWarningAnswer::ChooseDevice; });
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
    bool closed = false;
    whenDialogUp([&](DeviceDialog& dialog) {
        // A network address opens on the socket's signals: the dialog closes once it has.
        QObject::connect(&dialog, &QDialog::accepted, [&closed] { closed = true; });
        typeDevice(dialog, address);
        QTest::keyClick(fieldOf(dialog), Qt::Key_Return);
    });
    P731k& panel = fixture.start();
    QTRY_VERIFY(closed);
    QCOMPARE(fixture.settingsBytes(),
             QByteArray("[Startup]\nZelcomm=9\n\n[Ports]\nCom9=") + address.toUtf8() + '\n');
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QVERIFY(sim.printed("[01 03 24 56 58 2D 37 33 31 4B]"));
    QCOMPARE(fixture.warnings.size(), 1);
}

// The open port stays open and the file as it was; the dialog says why, in the panel's words.
void DeviceChoice::aDeviceThatDoesNotOpenKeepsTheDialogAndThePort() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    const QByteArray before = fixture.settingsBytes();
    QString reason;
    bool stayed = false;
    whenDialogUp([&](DeviceDialog& dialog) {
        typeDevice(dialog, QStringLiteral("/dev/vx731k-none"));
        QTest::keyClick(fieldOf(dialog), Qt::Key_Return);
        stayed = dialog.isVisible();
        reason = reasonShown(dialog);
        dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    });
    panel.chooseDevice();
    QVERIFY(stayed);
    QVERIFY2(reason.startsWith(
                 QStringLiteral("Cannot open Com1 (/dev/vx731k-none): there is no such device.")),
             qPrintable(reason));
    QCOMPARE(fixture.settingsBytes(), before);
    QCOMPARE(fixture.warnings, QStringList());
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QCOMPARE(fixture.line(1).readFor(), frame("\x01\x03"));
}

// A try that fails leaves the dialog ready for the next: the operator corrects the device and
// presses Enter, the dialog closes and RUN reaches the corrected device.
void DeviceChoice::aCorrectedDeviceIsUsedAfterAFailedTry() {
    PanelFixture fixture;
    const QString two = fixture.line(2).devicePath();
    fixture.writeRawSettings("[Startup]\nZelcomm=9\n");
    setPortWarningAnswerer([] { return PortWarningAnswer::ChooseDevice; });
    QString reason;
    bool closed = false;
    whenDialogUp([&](DeviceDialog& dialog) {
        typeDevice(dialog, QStringLiteral("/dev/vx731k-none"));
        QTest::keyClick(fieldOf(dialog), Qt::Key_Return);
        reason = reasonShown(dialog);
        typeDevice(dialog, two);
        QTest::keyClick(fieldOf(dialog), Qt::Key_Return);
        closed = !dialog.isVisible();
    });
    P731k& panel = fixture.start();
    QTRY_VERIFY(closed);
    QVERIFY2(reason.startsWith(QStringLiteral("Cannot open Com9 (/dev/vx731k-none)")),
             qPrintable(reason));
    QCOMPARE(fixture.settingsBytes(),
             QByteArray("[Startup]\nZelcomm=9\n\n[Ports]\nCom9=") + two.toUtf8() + '\n');

    setPortWarningAnswerer({});
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QCOMPARE(fixture.line(2).readFor(), frame("\x01\x03"));
    QCOMPARE(fixture.line(1).readFor(), QByteArray());
}

// A file the panel may not write: the device still opens for this run. The box after the dialog
// names the line to correct, unless the notice at start told that line already.
void DeviceChoice::anUnreadableSettingsFileStillOpensForThisRun_data() {
    QTest::addColumn<bool>("badAtStart");
    QTest::newRow("told at start") << true;
    QTest::newRow("gone bad since") << false;
}

void DeviceChoice::anUnreadableSettingsFileStillOpensForThisRun() {
    QFETCH(bool, badAtStart);
    PanelFixture fixture;
    const QByteArray file = "[Startup]\nZelcomm=9\nthis line is junk\n";
    if (badAtStart)
        fixture.writeRawSettings(file);
    P731k& panel = fixture.start();
    if (!badAtStart)
        fixture.writeRawSettings(file);
    const QString two = fixture.line(2).devicePath();
    bool closed = false;
    whenDialogUp([&](DeviceDialog& dialog) {
        typeDevice(dialog, two);
        QTest::keyClick(fieldOf(dialog), Qt::Key_Return);
        closed = !dialog.isVisible();
    });
    const qsizetype before = fixture.warnings.size();
    panel.chooseDevice();
    QVERIFY(closed);
    QCOMPARE(fixture.settingsBytes(), file);
    if (badAtStart) {
        QCOMPARE(fixture.warnings.size(), before);
    } else {
        QCOMPARE(fixture.warnings.size(), before + 1);
        const QString box = fixture.warnings.last();
        QVERIFY2(box.startsWith(QStringLiteral("Com%1 (%2) is open and ready for this run. Only "
                                               "remembering the device for the next start failed")
                                    .arg(panel.portNumber())
                                    .arg(two)),
                 qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("line 3")), qPrintable(box));
    }
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QCOMPARE(fixture.line(2).readFor(), frame("\x01\x03"));
}

void DeviceChoice::cancelChangesNothing() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    const QByteArray before = fixture.settingsBytes();
    whenDialogUp([&](DeviceDialog& dialog) {
        typeDevice(dialog, fixture.line(2).devicePath());
        QTest::keyClick(fieldOf(dialog), Qt::Key_Escape);
    });
    panel.chooseDevice();
    QCOMPARE(fixture.settingsBytes(), before);
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QCOMPARE(fixture.line(1).readFor(), frame("\x01\x03"));
    QCOMPARE(fixture.line(2).readFor(), QByteArray());
}

void DeviceChoice::blanksAroundWhatIsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tried");
    QTest::newRow("blanks around a path") << "  @DIR@/unit\t "
                                          << "@DIR@/unit";
    QTest::newRow("blanks around a network address") << " tcp://127.0.0.1:7000 "
                                                     << "tcp://127.0.0.1:7000";
    QTest::newRow("a real path that ends in a blank") << "@DIR@/blank "
                                                      << "@DIR@/blank ";
    QTest::newRow("a real path that starts with a blank") << " @DIR@/unit"
                                                          << "@DIR@/unit";
    QTest::newRow("blanks alone") << "   "
                                  << "";
}

void DeviceChoice::blanksAroundWhatIsTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, tried);
    QTemporaryDir folder;
    for (const QString& name : {QStringLiteral("unit"), QStringLiteral("blank ")})
        QVERIFY(QFile(folder.filePath(name)).open(QIODevice::WriteOnly));
    typed.replace(QStringLiteral("@DIR@"), folder.path());
    tried.replace(QStringLiteral("@DIR@"), folder.path());
    QStringList opened;
    DeviceDialog dialog(
        1, {}, [&opened](const QString& device, const DeviceDialog::Result& result) {
            opened << device;
            result(Outcome::failure(Outcome::Kind::CannotOpen, QStringLiteral("not here")));
        });
    dialog.show();
    fieldOf(dialog)->setText(typed);
    dialog.findChild<QPushButton*>(QStringLiteral("UseButton"))->click();
    QCOMPARE(opened, tried.isEmpty() ? QStringList() : QStringList{tried});
}

// The devices of a fake list: by-id names first and taken into the field, a path where there is
// none, and one plugged in while the dialog is up.
void DeviceChoice::theListShowsWhatIsPresent() {
    const QString byId =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0");
    QList<SerialDeviceEntry> devices{
        {QStringLiteral("/dev/ttyACM0"), {}, {}, QStringLiteral("USB Modem"), {}},
        {QStringLiteral("/dev/ttyUSB0"), byId, QStringLiteral("FTDI"),
         QStringLiteral("FT232R USB UART"), QStringLiteral("A10K3XYZ")},
    };
    SerialDeviceList::setSource([&] { return devices; });
    PanelFixture fixture;
    P731k& panel = fixture.start();
    QStringList shown;
    QStringList taken;
    QString plugged;
    whenDialogUp([&](DeviceDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("DeviceList"));
        for (int row = 0; row < list->count(); ++row) {
            shown << list->item(row)->text();
            list->setCurrentRow(row);
            taken << fieldOf(dialog)->text();
        }
        devices.append({QStringLiteral("/dev/ttyUSB1"),
                        {},
                        QStringLiteral("QinHeng"),
                        QStringLiteral("CH340"),
                        {}});
        QDeadlineTimer shows(2000);
        while (list->count() < 3 && !shows.hasExpired())
            QTest::qWait(20);
        if (list->count() == 3)
            plugged = list->item(2)->text();
        dialog.reject();
    });
    panel.chooseDevice();
    QCOMPARE(shown, QStringList({byId + QStringLiteral("\n    /dev/ttyUSB0: FTDI, FT232R USB UART, "
                                                       "serial number A10K3XYZ"),
                                 QStringLiteral("/dev/ttyACM0\n    USB Modem")}));
    QCOMPARE(taken, QStringList({byId, QStringLiteral("/dev/ttyACM0")}));
    QCOMPARE(plugged, QStringLiteral("/dev/ttyUSB1\n    QinHeng, CH340"));
}

// Tab goes list, field, Use, Cancel; every control has a name a screen reader reads.
void DeviceChoice::keyboardAndScreenReaders() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    QStringList order;
    QStringList names;
    whenDialogUp([&](DeviceDialog& dialog) {
        for (int step = 0; step < 4; ++step) {
            QWidget* focused = dialog.focusWidget();
            order << (focused ? focused->objectName() : QString());
            if (focused)
                names << focused->accessibleName() + u'|' +
                             (qobject_cast<QAbstractButton*>(focused)
                                  ? qobject_cast<QAbstractButton*>(focused)->text()
                                  : QString());
            if (focused)
                QTest::keyClick(focused, Qt::Key_Tab);
        }
        dialog.reject();
    });
    panel.chooseDevice();
    QCOMPARE(order, QStringList({"DeviceList", "DeviceField", "UseButton", "CancelButton"}));
    QCOMPARE(names, QStringList({"Serial devices present|", "Device or network address|", "|Use",
                                 "|Cancel"}));
}

void DeviceChoice::theListsMenuFromMouseAndKeys() {
    PanelFixture fixture;
    P731k& panel = fixture.start();
    auto* list = panel.findChild<DropDownList*>(QStringLiteral("CommSel"));
    pickEntry(list, 1);
    const auto opensTheMenu = [&](const std::function<void()>& ask, QString& offered) {
        QString title;
        QTimer::singleShot(50, pendingSteps(), [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                offered = menu->actions().value(0)->text();
                whenDialogUp([&](DeviceDialog& dialog) {
                    title = dialog.windowTitle();
                    dialog.reject();
                });
                menu->actions().value(0)->trigger();
                menu->close();
            }
        });
        ask();
        QTRY_COMPARE(title, QStringLiteral("Device for Com2"));
    };
    const auto sendMenuEvent = [&](QContextMenuEvent::Reason reason) {
        QContextMenuEvent event(reason, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(list, &event);
    };
    const QString expected = QStringLiteral("Choose a device for Com2…");
    QString offered;
    opensTheMenu([&] { sendMenuEvent(QContextMenuEvent::Mouse); }, offered);
    QCOMPARE(offered, expected);
    // The Menu key reaches a widget as a context menu event of the keyboard (X11's xcb plugin).
    offered.clear();
    opensTheMenu([&] { sendMenuEvent(QContextMenuEvent::Keyboard); }, offered);
    QCOMPARE(offered, expected);
    offered.clear();
    opensTheMenu([&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }, offered);
    QCOMPARE(offered, expected);
}

void DeviceChoice::theListTellsWhatItsPortReaches() {
    PanelFixture fixture;
    fixture.writeRawSettings(QStringLiteral("[Ports]\nCom1=%1\nCom4=/dev/vx731k-none\n")
                                 .arg(fixture.line(1).devicePath())
                                 .toUtf8());
    P731k& panel = fixture.start();
    auto* list = panel.findChild<DropDownList*>(QStringLiteral("CommSel"));
    const QString open = QStringLiteral("Com1: %1 (open)").arg(fixture.line(1).devicePath());
    QCOMPARE(list->toolTip(), open);
    QCOMPARE(list->accessibleDescription(), open);
    pickEntry(list, 3);
    const QString missing =
        QStringLiteral("Com4: /dev/vx731k-none (not open: there is no such device)");
    QCOMPARE(list->toolTip(), missing);
    QCOMPARE(list->accessibleDescription(), missing);
}

// The simulator ends while the panel is idle and starts again on the same name: the port opens
// by itself, no box is left, and the next press goes through.
void DeviceChoice::aVanishedDeviceComesBackByItself() {
    PanelFixture fixture;
    const QString link = fixture.settingsPath() + QStringLiteral(".unit");
    auto sim = std::make_unique<Simulator>(QStringList{QStringLiteral("--link"), link});
    QTRY_VERIFY(QFileInfo(link).isSymLink());
    fixture.writeRawSettings(
        QStringLiteral("[Ports]\nCom5=%1\n[Startup]\nZelcomm=5\n").arg(link).toUtf8());
    P731k& panel = fixture.start();
    auto* line = panel.findChild<SerialControl*>(QStringLiteral("MSComm1"));
    QVERIFY(line->isOpen());
    const QByteArray before = fixture.settingsBytes();

    sim.reset();
    QTRY_VERIFY(!line->isOpen());
    sim = std::make_unique<Simulator>(QStringList{QStringLiteral("--link"), link});
    // The watch looks every second; a loaded machine may take seconds to start the simulator.
    QTRY_VERIFY_WITH_TIMEOUT(line->isOpen(), 10000);
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QVERIFY(sim->printed("[01 03 24 56 58 2D 37 33 31 4B]"));
    QCOMPARE(fixture.warnings, QStringList());
    QCOMPARE(fixture.settingsBytes(), before);
}

// The port names /dev/pts/N itself: once its far end has ended, the next terminal of whatever
// program gets that number, so the watch leaves it closed and the words say to choose it again.
void DeviceChoice::aPseudoTerminalsNumberIsNoIdentity() {
    auto unit = std::make_unique<PtyLine>();
    const QString number = unit->devicePath();
    PanelFixture fixture;
    fixture.writeRawSettings(
        QStringLiteral("[Ports]\nCom5=%1\n[Startup]\nZelcomm=5\n").arg(number).toUtf8());
    P731k& panel = fixture.start();
    auto* line = panel.findChild<SerialControl*>(QStringLiteral("MSComm1"));
    QVERIFY(line->isOpen());

    unit->hangUp();
    QTRY_VERIFY(!line->isOpen());
    QTRY_VERIFY(!QFileInfo::exists(number));
    // The kernel gives the lowest free number: the next terminals take it back soon.
    std::vector<std::unique_ptr<PtyLine>> others;
    while (others.size() < 64 && (others.empty() || others.back()->devicePath() != number))
        others.push_back(std::make_unique<PtyLine>());
    PtyLine& stranger = *others.back();
    QCOMPARE(stranger.devicePath(), number);

    QSignalSpy looks(&panel.unitLink(), &UnitLink::portStateChanged);
    QTRY_VERIFY_WITH_TIMEOUT(looks.size() >= 4, 8000);
    QVERIFY(!line->isOpen());
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QCOMPARE(stranger.readFor(), QByteArray());
    QCOMPARE(fixture.warnings.size(), 1);
    QVERIFY2(fixture.warnings.at(0).contains(QStringLiteral("choose it again under")),
             qPrintable(fixture.warnings.at(0)));
}

// The device comes back while another program holds it, for longer than a few tries: the watch
// goes on trying, and the port opens once that program has let it go.
void DeviceChoice::aDeviceHeldByAnotherProgramIsTakenOnceFree() {
    PanelFixture fixture;
    const QString link = fixture.settingsPath() + QStringLiteral(".unit");
    auto unit = std::make_unique<PtyLine>();
    QVERIFY(QFile::link(unit->devicePath(), link));
    fixture.writeRawSettings(
        QStringLiteral("[Ports]\nCom5=%1\n[Startup]\nZelcomm=5\n").arg(link).toUtf8());
    P731k& panel = fixture.start();
    auto* line = panel.findChild<SerialControl*>(QStringLiteral("MSComm1"));
    QVERIFY(line->isOpen());
    unit->hangUp();
    QTRY_VERIFY(!line->isOpen());

    // The other program takes the device before the watch looks again.
    panel.unitLink().pauseWatch();
    PtyLine back;
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(back.devicePath(), link));
    QProcess holder;
    holder.start(QStringLiteral(VX731K_SEND),
                 {QStringLiteral("--direct"), QStringLiteral("--port"), link, QStringLiteral("-")});
    holder.write("blank\n");
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine(), QByteArray("ok blank\n"));
    QVERIFY(!back.readFor().isEmpty());
    panel.unitLink().resumeWatch();
    QSignalSpy looks(&panel.unitLink(), &UnitLink::portStateChanged);
    QTRY_VERIFY_WITH_TIMEOUT(looks.size() >= 6, 10000);
    QVERIFY(!line->isOpen());

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(line->isOpen(), 5000);
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QCOMPARE(back.readExactly(10), frame("\x01\x03"));
}

// The device is held by one program when the panel starts, and while the port's box is up that
// program ends and another takes the device: the box and the list's tooltip name the program that
// holds it now, and the box closes by itself once the device is free.
void DeviceChoice::theHolderNamedIsTheCurrentOne() {
    PanelFixture fixture;
    PtyLine unit;
    // A link, which the watch opens again by itself; a terminal's number waits for the operator.
    const QString link = fixture.settingsPath() + QStringLiteral(".unit");
    QVERIFY(QFile::link(unit.devicePath(), link));
    fixture.writeRawSettings(
        QStringLiteral("[Ports]\nCom5=%1\n[Startup]\nZelcomm=5\n").arg(link).toUtf8());
    const auto hold = [&](QProcess& holder) {
        holder.start(
            QStringLiteral(VX731K_SEND),
            {QStringLiteral("--direct"), QStringLiteral("--port"), link, QStringLiteral("-")});
        holder.write("blank\n");
        return holder.waitForReadyRead(10000) && holder.readLine() == "ok blank\n" &&
               !unit.readFor().isEmpty();
    };
    const auto named = [](const QProcess& holder) {
        return QStringLiteral("in use by vx731k-send (process %1)").arg(holder.processId());
    };
    const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    QProcess first;
    QProcess second;
    QVERIFY(hold(first));
    const QString firstNamed = named(first);
    QString secondNamed;
    setWarningPresenter({});
    QString firstText;
    QString secondText;
    QString secondTip;
    bool secondHolds = false;
    QTimer::singleShot(300, pendingSteps(), [&] {
        if (box())
            firstText = box()->text();
        P731k* panel = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            panel = panel ? panel : qobject_cast<P731k*>(widget);
        // The second program takes the device while the watch does not look.
        panel->unitLink().pauseWatch();
        first.closeWriteChannel();
        first.waitForFinished(10000);
        secondHolds = hold(second);
        secondNamed = named(second);
        panel->unitLink().resumeWatch();
        // Longer than the watch's look each second.
        QTimer::singleShot(3500, pendingSteps(), [&, panel] {
            if (box())
                secondText = box()->text();
            secondTip = panel->findChild<DropDownList*>(QStringLiteral("CommSel"))->toolTip();
            second.closeWriteChannel();
            second.waitForFinished(10000);
        });
    });
    QTimer::singleShot(12000, pendingSteps(), [&] {
        if (box())
            box()->done(QMessageBox::Ok);
    });
    P731k& panel = fixture.start();
    setWarningPresenter([&](const QString& text) { fixture.warnings.append(text); });
    QVERIFY2(firstText.contains(firstNamed), qPrintable(firstText));
    QVERIFY(secondHolds);
    QVERIFY2(secondText.contains(secondNamed), qPrintable(secondText));
    QVERIFY2(!secondText.contains(firstNamed), qPrintable(secondText));
    QVERIFY2(secondTip.contains(secondNamed), qPrintable(secondTip));
    auto* line = panel.findChild<SerialControl*>(QStringLiteral("MSComm1"));
    QVERIFY(line->isOpen());
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QCOMPARE(unit.readExactly(10), frame("\x01\x03"));
}

// Missing at start: the real box is up while the load waits on it, and closes by itself when
// the device appears.
void DeviceChoice::aDeviceMissingAtStartComesBackAndItsBoxCloses() {
    PanelFixture fixture;
    const QString link = fixture.settingsPath() + QStringLiteral(".unit");
    fixture.writeRawSettings(
        QStringLiteral("[Ports]\nCom5=%1\n[Startup]\nZelcomm=5\n").arg(link).toUtf8());
    setWarningPresenter({});
    std::unique_ptr<Simulator> sim;
    bool boxWasUp = false;
    bool closedByHand = false;
    QTimer::singleShot(300, pendingSteps(), [&] {
        boxWasUp = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        sim = std::make_unique<Simulator>(QStringList{QStringLiteral("--link"), link});
    });
    QTimer::singleShot(8000, pendingSteps(), [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            closedByHand = true;
            box->done(QMessageBox::Ok);
        }
    });
    P731k& panel = fixture.start();
    setWarningPresenter([&](const QString& text) { fixture.warnings.append(text); });
    QVERIFY(boxWasUp);
    QVERIFY(!closedByHand);
    auto* line = panel.findChild<SerialControl*>(QStringLiteral("MSComm1"));
    QVERIFY(line->isOpen());
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QVERIFY(sim->printed("[01 03 24 56 58 2D 37 33 31 4B]"));
}

void DeviceChoice::aServerThatStartsLateIsTaken() {
    const quint16 port = freePort();
    PanelFixture fixture;
    fixture.writeRawSettings(comSixOnTheNetwork(port));
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings.size(), 1);
    auto* line = panel.findChild<SerialControl*>(QStringLiteral("MSComm1"));
    QVERIFY(!line->isOpen());
    Simulator sim({QStringLiteral("--listen"), QString::number(port)});
    QVERIFY(sim.printed("serving tcp://127.0.0.1:"));
    QTRY_VERIFY_WITH_TIMEOUT(line->isOpen(), 8000);
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QVERIFY(sim.printed("[01 03 24 56 58 2D 37 33 31 4B]"));
    QCOMPARE(fixture.warnings.size(), 1);
}

// The cause the list tells is the server's, in the words of its failed open.
void DeviceChoice::theListTellsWhyAServerDidNotOpen() {
    const quint16 port = freePort();
    PanelFixture fixture;
    fixture.writeRawSettings(comSixOnTheNetwork(port));
    P731k& panel = fixture.start();
    QCOMPARE(fixture.warnings.size(), 1);
    auto* list = panel.findChild<DropDownList*>(QStringLiteral("CommSel"));
    const QString refused =
        QStringLiteral("Com6: tcp://127.0.0.1:%1 (not open: the device server at 127.0.0.1 port "
                       "%1 refused the connection)")
            .arg(port);
    QCOMPARE(list->toolTip(), refused);
    QCOMPARE(list->accessibleDescription(), refused);
}

// The box has two buttons, so Esc must be given its meaning: OK.
void DeviceChoice::escapeAnswersAPortBox() {
    PanelFixture fixture;
    fixture.writeRawSettings("[Startup]\nZelcomm=9\n");
    setWarningPresenter({});
    bool escaped = false;
    bool closedByHand = false;
    QTimer::singleShot(300, pendingSteps(), [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QTest::keyClick(box, Qt::Key_Escape);
            escaped = true;
        }
    });
    QTimer::singleShot(5000, pendingSteps(), [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            closedByHand = true;
            box->done(QMessageBox::Ok);
        }
    });
    fixture.start();
    setWarningPresenter([&](const QString& text) { fixture.warnings.append(text); });
    QVERIFY(escaped);
    QVERIFY(!closedByHand);
}

// The server ends the connection and serves again: another client may hold it by then, so the
// panel does not take it back by itself.
void DeviceChoice::aConnectionItsServerClosedIsLeftToTheOperator() {
    const quint16 port = freePort();
    auto sim =
        std::make_unique<Simulator>(QStringList{QStringLiteral("--listen"), QString::number(port)});
    QVERIFY(sim->printed("serving tcp://127.0.0.1:"));
    PanelFixture fixture;
    fixture.writeRawSettings(comSixOnTheNetwork(port));
    P731k& panel = fixture.start();
    auto* line = panel.findChild<SerialControl*>(QStringLiteral("MSComm1"));
    QVERIFY(line->isOpen());
    sim.reset();
    QTRY_VERIFY(!line->isOpen());
    // A device that does not open, tried meanwhile, changes nothing of that.
    whenDialogUp([&](DeviceDialog& dialog) {
        typeDevice(dialog, QStringLiteral("/dev/vx731k-none"));
        QTest::keyClick(fieldOf(dialog), Qt::Key_Return);
        dialog.reject();
    });
    panel.chooseDevice();
    sim =
        std::make_unique<Simulator>(QStringList{QStringLiteral("--listen"), QString::number(port)});
    QVERIFY(sim->printed("serving tcp://127.0.0.1:"));
    // Longer than a network address's five seconds between tries.
    QTest::qWait(7000);
    QVERIFY(!line->isOpen());
}

// A device whose name the settings file cannot hold (a comma makes a list there) opens for this
// run, and the watch brings back that device, never what [Ports] or the system would give.
void DeviceChoice::aDeviceTheFileCannotHoldComesBackAsChosen() {
    PanelFixture fixture;
    const QString link = fixture.settingsPath() + QStringLiteral(",unit");
    auto sim = std::make_unique<Simulator>(QStringList{QStringLiteral("--link"), link});
    QTRY_VERIFY(QFileInfo(link).isSymLink());
    P731k& panel = fixture.start();
    const QByteArray before = fixture.settingsBytes();
    whenDialogUp([&](DeviceDialog& dialog) {
        typeDevice(dialog, link);
        QTest::keyClick(fieldOf(dialog), Qt::Key_Return);
    });
    panel.chooseDevice();
    QCOMPARE(fixture.settingsBytes(), before);
    QVERIFY2(fixture.warnings.value(0).contains(QStringLiteral("comma")),
             qPrintable(fixture.warnings.value(0)));
    auto* line = panel.findChild<SerialControl*>(QStringLiteral("MSComm1"));
    QCOMPARE(line->device(), link);

    sim.reset();
    QTRY_VERIFY(!line->isOpen());
    sim = std::make_unique<Simulator>(QStringList{QStringLiteral("--link"), link});
    QTRY_VERIFY_WITH_TIMEOUT(line->isOpen(), 3000);
    QCOMPARE(line->device(), link);
    panel.findChild<QPushButton*>(QStringLiteral("Run"))->click();
    QVERIFY(sim->printed("[01 03 24 56 58 2D 37 33 31 4B]"));
}

QTEST_MAIN(DeviceChoice)
#include "tst_device_choice.moc"
