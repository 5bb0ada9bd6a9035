// SPDX-License-Identifier: MIT
// What the operator reads when a port does not open: each common cause in plain words with what
// to do, the technical reason on a line of its own where it says something else, outside text
// shown as it stands, and no internal key names.
#include "line/OpenFailure.h"
#include "line/SerialControl.h"
#include "line/SerialHardware.h"
#include "line/TerminalPort.h"
#include "ports/OpenFailureWords.h"
#include "support/PanelFixture.h"
#include "widgets/Feedback.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/serial.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

class Messages : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void eachCauseInPlainWords_data();
    void eachCauseInPlainWords();
    void openFailuresInWords_data();
    void openFailuresInWords();
    void anExclusiveHoldAsTheKernelAnswersIt_data();
    void anExclusiveHoldAsTheKernelAnswersIt();
    void aHoldLeftByAnEndedProgramPromisesNoReopen();
    void aPressOnAPortThatDidNotOpenSaysWhy_data();
    void aPressOnAPortThatDidNotOpenSaysWhy();
    void boxesShowOutsideTextAsItStands();
    void aLegacyPortWithoutAUartDoesNotOpen();
    void theMachinesOwnFirstPort();
};

namespace {

enum class Cause { NoSuchDevice, NotASerialPort, InUse, NoUart };

constexpr __u32 sysAdmin = 1U << CAP_SYS_ADMIN;

// CAP_SYS_ADMIN out of this thread's effective set while it lives, as for a root without it; the
// raw system calls act on the calling thread only, the one that opens the port.
class WithoutSysAdmin {
public:
    WithoutSysAdmin() {
        if (syscall(SYS_capget, &m_header, m_saved) != 0 || (m_saved[0].effective & sysAdmin) == 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[0].effective &= ~sysAdmin;
        m_dropped = syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~WithoutSysAdmin() {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutSysAdmin(const WithoutSysAdmin&) = delete;
    WithoutSysAdmin& operator=(const WithoutSysAdmin&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

bool hasSysAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return syscall(SYS_capget, &header, data) == 0 && (data[0].effective & sysAdmin) != 0;
}

// The test's own hold on a terminal with TIOCEXCL set, as programs that take no lock file do.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        m_set = m_fd >= 0 && ::ioctl(m_fd, TIOCEXCL) == 0;
    }
    ~ExclusiveHold() {
        if (m_fd >= 0) {
            ::ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
        }
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    bool isSet() const { return m_set; }

private:
    int m_fd;
    bool m_set = false;
};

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
    // The path of a device that is not there.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("technical");
    // Qt's own phrase that only repeats the plain words.
    QTest::addColumn<QString>("absent");
    QTest::newRow("no such device")
        << Cause::NoSuchDevice << "/dev/vx731k-none"
        << "Cannot open Com4 (/dev/vx731k-none): there is no such device. Check that the unit's "
           "serial adapter is plugged in, or name the right device under [Ports] in "
        << "\n(No such file or directory)" << QString();
    QTest::newRow("no such device, a placeholder in its path")
        << Cause::NoSuchDevice << "/dev/vx731k-%1-none"
        << "Cannot open Com4 (/dev/vx731k-%1-none): there is no such device."
        << "\n(No such file or directory)" << QString();
    QTest::newRow("a regular file") << Cause::NotASerialPort << QString()
                                    << "Cannot open Com4 (@PATH@): it is not a serial port."
                                    << "\n(Inappropriate ioctl for device)" << QString();
    QTest::newRow("held by another program")
        << Cause::InUse << QString()
        << "Cannot open Com2 (@PATH@): it is in use by tst_messages (process "
        << "). Close that program, or choose another port."
        << "locking";
    QTest::newRow("no UART behind the name")
        << Cause::NoUart << QString()
        << "Cannot open Com2 (@PATH@): no serial hardware answers at @PATH@."
        << "Serial devices on this computer:" << QString();
}

void Messages::eachCauseInPlainWords() {
    QFETCH(Cause, cause);
    QFETCH(QString, device);
    QFETCH(QString, opening);
    QFETCH(QString, technical);
    QFETCH(QString, absent);
    PanelFixture fixture;
    QString path = fixture.line(2).devicePath();
    int port = 2;
    TerminalPort holder;
    QTemporaryFile regular;
    switch (cause) {
    case Cause::NoSuchDevice:
        path = device;
        port = 4;
        break;
    case Cause::NotASerialPort:
        QVERIFY(regular.open());
        path = regular.fileName();
        port = 4;
        break;
    case Cause::InUse:
        QVERIFY(!holder.open(path));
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
    pickEntry(portList(panel), port - 1);

    QCOMPARE(fixture.warnings.size(), 1);
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(panel.portError(), 1);
    QVERIFY(!serialControl(panel)->isOpen());
    const QString box = fixture.warnings.first();
    QVERIFY2(box.startsWith(QString(opening).replace(QStringLiteral("@PATH@"), path)),
             qPrintable(box));
    QVERIFY2(box.contains(QString(technical).replace(QStringLiteral("@PATH@"), path)),
             qPrintable(box));
    QVERIFY2(absent.isEmpty() || !box.contains(absent), qPrintable(box));
    expectNoKeyNames(fixture.warnings);
    QCOMPARE(fixture.stored(QStringLiteral("Zelcomm")), QStringLiteral("1"));
}

void Messages::openFailuresInWords_data() {
    // Causes this test cannot bring about for real as root (it may open any device): the
    // system's answer to the open (errno), sorted as QSerialPort's getSystemError() sorted it.
    QTest::addColumn<int>("error");
    QTest::addColumn<Outcome::Kind>("kind");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("text");
    QTest::newRow("no permission")
        << EACCES << Outcome::Kind::PermissionDenied << "/dev/vx731k-none"
        << "your user may not open it. Add your user to the dialout group (sudo adduser $USER "
           "dialout), then log out and in again.\n(Permission denied)";
    QTest::newRow("no such device")
        << ENOENT << Outcome::Kind::NoSuchDevice << "/dev/vx731k-none"
        << "there is no such device. Check that the unit's serial adapter is plugged in, or name "
           "the right device under [Ports] in /x/731k.ini.\n(No such file or directory)";
    QTest::newRow("no terminal") << ENOTTY << Outcome::Kind::NotSerial << "/dev/vx731k-none"
                                 << "it is not a serial port. Name the unit's serial device under "
                                    "[Ports] in /x/731k.ini.\n(Inappropriate ioctl for device)";
    QTest::newRow("the exclusive hold, its holder not found")
        << EBUSY << Outcome::Kind::Busy << "/dev/vx731k-none"
        << "it is in use by another program. Close that program, or choose another port.\n"
           "(Device or resource busy)";
    QTest::newRow("the exclusive hold left on a pseudo-terminal, nobody holding it")
        << EBUSY << Outcome::Kind::ExclusiveLeft << "/dev/pts/4096"
        << "it is held for one program alone (the kernel's exclusive hold), and no program of "
           "yours has it open: a program that held it ended without letting it go, or another "
           "user's program holds it. A pseudo-terminal keeps that hold for as long as the program "
           "that made it keeps the terminal; vx731k-sim lets it go by itself once its holder has "
           "ended, other such programs (socat) do not: restart that program, or choose another "
           "port.\n"
           "(Device or resource busy)";
    QTest::newRow("the exclusive hold on a serial device, nobody of this user's holding it")
        << EBUSY << Outcome::Kind::ExclusiveLeft << "/dev/vx731k-none"
        << "it is held for one program alone (the kernel's exclusive hold), and no program of "
           "yours has it open: another user's program holds it. Ask who else uses the unit to "
           "close it, or choose another port.\n(Device or resource busy)";
    QTest::newRow("a cause without plain words keeps Qt's")
        << EIO << Outcome::Kind::CannotOpen << "/dev/vx731k-none"
        << "Input/output error.";
}

void Messages::openFailuresInWords() {
    QFETCH(int, error);
    QFETCH(Outcome::Kind, kind);
    QFETCH(QString, device);
    QFETCH(QString, text);
    // A hold that nobody holds is the line's finding after the open, not the system's answer.
    if (kind != Outcome::Kind::ExclusiveLeft)
        QCOMPARE(openFailureKind(error), kind);
    QCOMPARE(
        explainOpenFailure(kind, qt_error_string(error), device, QStringLiteral("/x/731k.ini")),
        text);
}

void Messages::anExclusiveHoldAsTheKernelAnswersIt_data() {
    // drivers/tty/tty_io.c, tty_reopen(): a tty with TTY_EXCLUSIVE set (TIOCEXCL) answers a
    // further open with -EBUSY unless the opener is capable(CAP_SYS_ADMIN). Qt's
    // QSerialPortPrivate::getSystemError() reports EBUSY as PermissionError.
    QTest::addColumn<bool>("withSysAdmin");
    QTest::addColumn<QString>("box");
    // The holder is this process, which has the device open: a program of this user's. The
    // kernel lets root in; the line refuses it all the same, so no second name of the device
    // reaches it beside its holder.
    const QString inUse =
        "Cannot open Com2 (@PATH@): it is in use by tst_messages (process @PID@). Close that "
        "program, or choose another port.";
    QTest::newRow("root with CAP_SYS_ADMIN: the kernel lets it in, the line does not")
        << true << inUse;
    QTest::newRow("without CAP_SYS_ADMIN: EBUSY, in use") << false << inUse;
}

void Messages::anExclusiveHoldAsTheKernelAnswersIt() {
    QFETCH(bool, withSysAdmin);
    QFETCH(QString, box);
    if (withSysAdmin && !hasSysAdmin())
        QSKIP("this process does not have CAP_SYS_ADMIN");
    PanelFixture fixture;
    const QString path = fixture.line(2).devicePath();
    P731k& panel = fixture.start();
    ExclusiveHold hold(path);
    QVERIFY(hold.isSet());
    {
        std::optional<WithoutSysAdmin> dropped;
        if (!withSysAdmin)
            dropped.emplace();
        QVERIFY(!hasSysAdmin() || withSysAdmin);
        pickEntry(portList(panel), 1);
    }
    if (box.isEmpty()) {
        QCOMPARE(fixture.warnings, QStringList());
        QVERIFY(serialControl(panel)->isOpen());
        return;
    }
    QCOMPARE(fixture.warnings,
             QStringList{QString(box)
                             .replace(QStringLiteral("@PATH@"), path)
                             .replace(QStringLiteral("@PID@"),
                                      QString::number(QCoreApplication::applicationPid()))});
    QCOMPARE(fixture.beeps, 1);
    QVERIFY(!serialControl(panel)->isOpen());
}

// A program that held a pseudo-terminal exclusively and ended without letting the hold go: every
// open but one with CAP_SYS_ADMIN meets EBUSY while the master lives, though nobody has the
// device open. The panel says so, and promises no reopen that will not come.
void Messages::aHoldLeftByAnEndedProgramPromisesNoReopen() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    const QString path = QString::fromLocal8Bit(::ptsname(master));
    // Set and the slave closed, as a killed program leaves it: nothing lets the hold go.
    const int slave = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    QCOMPARE(::ioctl(slave, TIOCEXCL), 0);
    ::close(slave);
    // Named by a link, as the simulator names its line: a port the panel would open again by
    // itself once its device is back.
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("unit"));
    QVERIFY(QFile::link(path, link));
    PanelFixture fixture;
    fixture.mapPort(4, link);
    P731k& panel = fixture.start();
    {
        const WithoutSysAdmin dropped;
        QVERIFY(!hasSysAdmin());
        pickEntry(portList(panel), 3);
        runButton(panel)->click();
    }
    const QString held = QStringLiteral(
        "it is held for one program alone (the kernel's exclusive hold), and no program of yours "
        "has it open: a program that held it ended without letting it go, or another user's "
        "program holds it");
    QCOMPARE(fixture.warnings,
             QStringList({QStringLiteral("Cannot open Com4 (%1): %2. A pseudo-terminal keeps that "
                                         "hold for as long as the program that made it keeps the "
                                         "terminal; vx731k-sim lets it go by itself once its "
                                         "holder has ended, other such programs (socat) do not: "
                                         "restart that program, or choose another port.\n(Device "
                                         "or resource busy)")
                              .arg(link, held),
                          QStringLiteral("RUN was not sent: Com4 (%1) is not open: %2. Once that "
                                         "hold is let go, choose \"Com4:\" again under \"Serial "
                                         "Port:\".")
                              .arg(link, held)}));
    QVERIFY(!serialControl(panel)->isOpen());
    // A sender's command does not wait for a reopen that will not come.
    QVERIFY(!panel.unitLink().bringsBack());
}

void Messages::aPressOnAPortThatDidNotOpenSaysWhy_data() {
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("text");
    QTest::newRow("held by another program")
        << Cause::InUse
        << "RUN was not sent: Com2 (@PATH@) is not open: it is in use by tst_messages (process "
           "@PID@). Close that program, then choose \"Com2:\" again under \"Serial Port:\".";
    QTest::newRow("no such device")
        << Cause::NoSuchDevice
        << "RUN was not sent: Com2 (@PATH@) is not open: there is no such device. It opens again "
           "by itself once its device is there.";
}

void Messages::aPressOnAPortThatDidNotOpenSaysWhy() {
    QFETCH(Cause, cause);
    QFETCH(QString, text);
    PanelFixture fixture;
    QString path = fixture.line(2).devicePath();
    TerminalPort holder;
    if (cause == Cause::InUse) {
        QVERIFY(!holder.open(path));
    } else {
        path = QStringLiteral("/dev/vx731k-%1-gone");
        fixture.mapPort(2, path);
    }
    P731k& panel = fixture.start();
    pickEntry(portList(panel), 1);
    QCOMPARE(fixture.warnings.size(), 1);
    runButton(panel)->click();
    QCOMPARE(fixture.warnings.size(), 2);
    QCOMPARE(
        fixture.warnings.last(),
        text.replace(QStringLiteral("@PATH@"), path)
            .replace(QStringLiteral("@PID@"), QString::number(QCoreApplication::applicationPid())));
    QCOMPARE(fixture.beeps, 2);
}

void Messages::boxesShowOutsideTextAsItStands() {
    // Every box of the panel goes through the one warning box; a device path with markup and a
    // placeholder in it comes out as it was written.
    const QString path = QStringLiteral("/dev/vx731k-<b>%1</b>&amp;-none");
    PanelFixture fixture;
    fixture.mapPort(4, path);
    P731k& panel = fixture.start();
    setWarningPresenter({});
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            format = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start();
    pickEntry(portList(panel), 3);
    answer.stop();
    QCOMPARE(format, Qt::PlainText);
    QVERIFY2(shown.startsWith(QStringLiteral("Cannot open Com4 (") + path + QStringLiteral("): ")),
             qPrintable(shown));
    QCOMPARE(fixture.beeps, 1);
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
        QCOMPARE(serialControl(panel)->isOpen(), !unknown);
        QCOMPARE(fixture.warnings.size(), unknown ? 1 : 0);
        runButton(panel)->click();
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
    pickEntry(portList(panel), 3);
    if (info.type == PORT_UNKNOWN) {
        QCOMPARE(fixture.warnings.size(), 1);
        QVERIFY2(fixture.warnings.first().contains(QStringLiteral("no serial hardware answers")),
                 qPrintable(fixture.warnings.first()));
        QVERIFY(!serialControl(panel)->isOpen());
    } else {
        QCOMPARE(fixture.warnings, QStringList());
        QVERIFY(serialControl(panel)->isOpen());
    }
}

QTEST_MAIN(Messages)
#include "tst_messages.moc"
