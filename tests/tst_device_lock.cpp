// SPDX-License-Identifier: MIT
// One opener per device, by every name and for root too: the lock is the opened device's, not the
// name's, and names its holder by what the kernel says; a holder that ended, whoever it was,
// leaves no lock behind; a device server's port is one lock for each of its addresses; and the
// kernel's exclusive hold that another program's close cleared is set again. Other users are
// `runuser -u nobody`.
#include "line/DeviceHolder.h"
#include "line/DeviceLock.h"
#include "line/ExclusiveHold.h"
#include "line/LineTransport.h"
#include "line/TerminalPort.h"
#include "ports/DeviceWords.h"
#include "ports/OpenFailureWords.h"
#include "support/ReachableCopy.h"
#include "support/TestTerminal.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;
const QString panelProgram = QStringLiteral("vx731k-panel");
const QString senderProgram = QStringLiteral("vx731k-send");

// The line's own open of a serial device, as the panel and the sender open it.
struct OpenLine {
    std::unique_ptr<LineTransport> line;
    Outcome outcome = Outcome::failure(QStringLiteral("not opened"));
};

// A serial device answers at once: opened() comes before open() returns.
OpenLine openLine(const QString& device) {
    std::unique_ptr<LineTransport> line(LineTransport::forDevice(device, panelProgram, nullptr));
    Outcome outcome = Outcome::failure(QStringLiteral("not opened"));
    const QMetaObject::Connection told =
        QObject::connect(line.get(), &LineTransport::opened,
                         [&outcome](const Outcome& opened) { outcome = opened; });
    line->open(device);
    QObject::disconnect(told);
    return {std::move(line), outcome};
}

// What this test program is, as the kernel names what a process runs.
QString thisProgram() {
    return QCoreApplication::applicationFilePath().section(u'/', -1);
}

QString thisUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The probe's command, as the given user.
QStringList probeCommand(bool asNobody, const QStringList& arguments) {
    if (!asNobody)
        return QStringList{QStringLiteral(LOCK_PROBE)} + arguments;
    return QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"),
                       QStringLiteral("--"), reachableCopy(QStringLiteral(LOCK_PROBE))} +
           arguments;
}

QString probe(bool asNobody, const QStringList& arguments) {
    const QStringList command = probeCommand(asNobody, arguments);
    QProcess process;
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(20000))
        return QStringLiteral("no answer");
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A holder in a process of its own, which says once it holds the device open.
class ProbeHolder {
public:
    ProbeHolder(bool asNobody, const QString& device) {
        const QStringList command = probeCommand(asNobody, {QStringLiteral("hold"), device});
        m_process.start(command.first(), command.mid(1));
        m_process.waitForReadyRead(20000);
        m_answer = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~ProbeHolder() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(20000);
    }
    QString answer() const { return m_answer; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_answer;
};

bool isRoot() {
    return ::geteuid() == 0;
}

} // namespace

class DeviceLockTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void secondOpenerRefusedByEveryName_data();
    void secondOpenerRefusedByEveryName();
    void refusedForRootToo();
    void endedHolderLeavesNoLock_data();
    void endedHolderLeavesNoLock();
    void releaseLetsTheNextIn();
    void theLocksTakerIsNamedOnlyWhileItHasTheDeviceOpen();
    void aHeldLockNamesItsHolderWhileItChangesHands();
    void aServerOnThisMachineIsOneLockByEveryAddress_data();
    void aServerOnThisMachineIsOneLockByEveryAddress();
    void aServerElsewhereIsOneLockByEitherSpelling_data();
    void aServerElsewhereIsOneLockByEitherSpelling();
    void whatTakesNoLockSaysWhy();
    void holderText_data();
    void holderText();
    void holderWords_data();
    void holderWords();
    void effectiveUid_data();
    void effectiveUid();
    void exclusiveHoldSetAgain();

private:
    std::optional<QTemporaryDir> m_folder;
    // A device server's lock lies in the user's private folder, as this one is.
    QString lockFolder() const { return m_folder->path() + QStringLiteral("/lock"); }
};

void DeviceLockTest::init() {
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("lock")));
    QCOMPARE(::chmod(QFile::encodeName(m_folder->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(lockFolder()).constData(), 0700), 0);
}

void DeviceLockTest::secondOpenerRefusedByEveryName_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("the same name") << "terminal";
    QTest::newRow("a link to it") << "link";
    QTest::newRow("a link to the link") << "link to link";
}

void DeviceLockTest::secondOpenerRefusedByEveryName() {
    QFETCH(QString, name);
    TestTerminal terminal(TestTerminal::Access::Everyone);
    const QString link = m_folder->path() + QStringLiteral("/unit");
    const QString linkToLink = m_folder->path() + QStringLiteral("/unit-again");
    QVERIFY(QFile::link(terminal.path(), link));
    QVERIFY(QFile::link(link, linkToLink));
    const QString second =
        name == "terminal" ? terminal.path() : (name == "link" ? link : linkToLink);

    const OpenLine first = openLine(link);
    QVERIFY2(!first.outcome.failed(), qPrintable(first.outcome.description()));
    const OpenLine other = openLine(second);
    QCOMPARE(other.outcome.kind(), Outcome::Kind::Busy);
    QVERIFY(!other.line->isOpen());
    // Named by what the kernel says: the process that holds the device's lock, and what it runs.
    const DeviceLock::Holder holder{thisProgram(), QCoreApplication::applicationPid(), ::geteuid(),
                                    thisUser()};
    QCOMPARE(other.outcome.holderProgram(), holder.program);
    QCOMPARE(other.outcome.holderPid(), holder.pid);
    QCOMPARE(DeviceWords::inUse(holder),
             QStringLiteral("in use by %1 (process %2)")
                 .arg(thisProgram(), QString::number(QCoreApplication::applicationPid())));
    QCOMPARE(DeviceHolder::of(second).named, holder);
    // Another device is another lock.
    TestTerminal another(TestTerminal::Access::Everyone);
    QVERIFY(!openLine(another.path()).outcome.failed());
}

void DeviceLockTest::refusedForRootToo() {
    if (!isRoot())
        QSKIP("needs root, to run a holder as another user");
    TestTerminal terminal(TestTerminal::Access::Everyone);
    ProbeHolder holder(true, terminal.path());
    QCOMPARE(holder.answer(), QStringLiteral("opened"));
    const OpenLine refused = openLine(terminal.path());
    QCOMPARE(refused.outcome.kind(), Outcome::Kind::Busy);
    QVERIFY(refused.outcome.holderProgram().endsWith(QStringLiteral("lock_probe")));
    // runuser's child holds it.
    QVERIFY(refused.outcome.holderPid() > 0 &&
            refused.outcome.holderPid() != QCoreApplication::applicationPid());
    // Another user's process, named with its user.
    QCOMPARE(refused.outcome.holderUser(), QStringLiteral("nobody"));
    QVERIFY2(
        DeviceWords::inUse(holderOf(refused.outcome)).endsWith(QStringLiteral(" of user nobody")),
        qPrintable(DeviceWords::inUse(holderOf(refused.outcome))));
}

void DeviceLockTest::endedHolderLeavesNoLock_data() {
    QTest::addColumn<bool>("holderIsNobody");
    QTest::addColumn<bool>("takerIsNobody");
    QTest::newRow("the same user's") << false << false;
    QTest::newRow("root's, taken by another user") << false << true;
    QTest::newRow("another user's, taken by root") << true << false;
}

// A holder killed with SIGKILL leaves its file behind but no lock. A real terminal drops its
// TIOCEXCL at its last close as a pseudo-terminal does: the drivers phase's killed panel
// (tests/drivers/cases.sh) opens an FTDI adapter again after it.
void DeviceLockTest::endedHolderLeavesNoLock() {
    QFETCH(bool, holderIsNobody);
    QFETCH(bool, takerIsNobody);
    if ((holderIsNobody || takerIsNobody) && !isRoot())
        QSKIP("needs root, to run as another user");
    TestTerminal terminal(TestTerminal::Access::Everyone);
    {
        ProbeHolder holder(holderIsNobody, terminal.path());
        QCOMPARE(holder.answer(), QStringLiteral("opened"));
        QVERIFY(DeviceHolder::of(terminal.path()).lockHeld);
        // Killed: it lets go of nothing itself.
        QCOMPARE(::kill(static_cast<pid_t>(holder.pid()), SIGKILL), 0);
        QTRY_VERIFY(!DeviceHolder::of(terminal.path()).lockHeld);
    }
    // The pseudo-terminal keeps the exclusive hold of the killed holder while its master lives;
    // its owner lets it go, as the simulator does.
    const int slave = ::open(QFile::encodeName(terminal.path()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    QCOMPARE(::ioctl(slave, TIOCNXCL), 0);
    ::close(slave);
    QCOMPARE(probe(takerIsNobody, {QStringLiteral("line"), terminal.path()}),
             QStringLiteral("opened"));
}

// /proc/locks names the process that took the lock (fs/locks.c: fl_pid, set at flock(2)); the
// lock stays while any descriptor of that open lives, in a child the descriptor passed to after
// the taker closed its own, and the taker's number may go to another program once it ends.
void DeviceLockTest::theLocksTakerIsNamedOnlyWhileItHasTheDeviceOpen() {
    TestTerminal terminal(TestTerminal::Access::Everyone);
    const QByteArray path = QFile::encodeName(terminal.path());
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    // The taker locks the device, leaves its descriptor to a child of its own, tells the child's
    // number, keeps no descriptor of the test's and stays.
    const pid_t taker = ::fork();
    QVERIFY(taker >= 0);
    if (taker == 0) {
        const int taken = ::open(path.constData(), O_RDWR | O_NOCTTY);
        if (taken < 0 || ::flock(taken, LOCK_EX | LOCK_NB) != 0)
            ::_exit(1);
        const pid_t child = ::fork();
        if (child == 0) {
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != taken)
                    ::close(fd);
            for (;;)
                ::pause();
        }
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1])
                ::close(fd);
        ::write(ready[1], &child, sizeof child);
        ::close(ready[1]);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    pid_t child = 0;
    const bool told = ::read(ready[0], &child, sizeof child) == ssize_t(sizeof child);
    ::close(ready[0]);
    const auto ended = qScopeGuard([taker, child] {
        if (child > 0)
            ::kill(child, SIGKILL);
        ::kill(taker, SIGKILL);
        ::waitpid(taker, nullptr, 0);
    });
    QVERIFY(told && child > 0);
    const DeviceHolder::Found found = DeviceHolder::of(terminal.path());
    QVERIFY(found.lockHeld);
    // The taker still runs, without the device: closing it would free nothing. Named is one
    // that has it open: the taker's child, or this test, which keeps the terminal.
    QVERIFY(found.pid && *found.pid != taker);
    QVERIFY(found.pid == child || found.pid == QCoreApplication::applicationPid());
    QVERIFY(found.named && found.named->pid == *found.pid);
}

void DeviceLockTest::releaseLetsTheNextIn() {
    TestTerminal terminal(TestTerminal::Access::Everyone);
    {
        TerminalPort first;
        QVERIFY(!first.open(terminal.path()));
        QVERIFY(DeviceHolder::of(terminal.path()).lockHeld);
        first.close();
        QVERIFY(!DeviceHolder::of(terminal.path()).lockHeld);
    }
    // The close let go of the exclusive hold as well: another user opens it.
    if (isRoot())
        QCOMPARE(probe(true, {QStringLiteral("open"), terminal.path()}), QStringLiteral("opened"));
    TerminalPort next;
    QVERIFY(!next.open(terminal.path()));
}

// Another opener takes and lets go of the lock over and over, as a panel whose server took the
// port from it and that connects again: each refusal meanwhile names it.
void DeviceLockTest::aHeldLockNamesItsHolderWhileItChangesHands() {
    const QHostAddress address(QStringLiteral("127.0.0.1"));
    const quint16 port = 27011;
    std::atomic<bool> done = false;
    std::thread holder([&] {
        DeviceLock panels(lockFolder());
        while (!done) {
            panels.take(address, port, panelProgram);
            panels.release();
        }
    });
    int held = 0;
    int unnamed = 0;
    for (int i = 0; i < 20000; ++i) {
        DeviceLock senders(lockFolder());
        const DeviceLock::Taking taking = senders.take(address, port, senderProgram);
        if (taking.result == DeviceLock::Result::Held) {
            ++held;
            unnamed += taking.holder ? 0 : 1;
        }
    }
    done = true;
    holder.join();
    QVERIFY(held > 0);
    QCOMPARE(unnamed, 0);
}

void DeviceLockTest::aServerOnThisMachineIsOneLockByEveryAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("portOffset");
    QTest::addColumn<bool>("held");
    QTest::newRow("the same address") << "127.0.0.1" << 0 << true;
    QTest::newRow("another loopback address") << "127.0.0.5" << 0 << true;
    QTest::newRow("IPv6 loopback") << "::1" << 0 << true;
    QTest::newRow("IPv4 unspecified, which connects here") << "0.0.0.0" << 0 << true;
    QTest::newRow("IPv6 unspecified, which connects here") << "::" << 0 << true;
    QTest::newRow("IPv4 loopback mapped into IPv6") << "::ffff:127.0.0.1" << 0 << true;
    QTest::newRow("IPv4 unspecified mapped into IPv6") << "::ffff:0.0.0.0" << 0 << true;
    QString own;
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            own = address.toString();
    QTest::newRow("this machine's own address") << own << 0 << true;
    QTest::newRow("another machine") << "192.0.2.1" << 0 << false;
    QTest::newRow("another port") << "127.0.0.1" << 1 << false;
}

// A server that listens on every address of this machine is reached by each of them, and one
// that takes the port from its client (ser2net's kickolduser) would take it from the holder.
void DeviceLockTest::aServerOnThisMachineIsOneLockByEveryAddress() {
    QFETCH(QString, address);
    QFETCH(int, portOffset);
    QFETCH(bool, held);
    if (address.isEmpty())
        QSKIP("this machine has no address but loopback");
    const quint16 port = 27010;
    DeviceLock panels(lockFolder());
    QCOMPARE(panels.take(QHostAddress(QStringLiteral("127.0.0.1")), port, panelProgram).result,
             DeviceLock::Result::Taken);
    DeviceLock senders(lockFolder());
    const DeviceLock::Taking taking =
        senders.take(QHostAddress(address), static_cast<quint16>(port + portOffset), senderProgram);
    QCOMPARE(taking.result, held ? DeviceLock::Result::Held : DeviceLock::Result::Taken);
    if (held)
        QCOMPARE(taking.holder,
                 DeviceLock::Holder({panelProgram, QCoreApplication::applicationPid(), {}, {}}));
}

void DeviceLockTest::aServerElsewhereIsOneLockByEitherSpelling_data() {
    QTest::addColumn<QString>("holds");
    QTest::addColumn<QString>("takes");
    QTest::addColumn<bool>("held");
    QTest::newRow("IPv4, then mapped into IPv6") << "192.0.2.1"
                                                 << "::ffff:192.0.2.1" << true;
    QTest::newRow("mapped into IPv6, then IPv4") << "::ffff:192.0.2.1"
                                                 << "192.0.2.1" << true;
    QTest::newRow("mapped, another machine") << "192.0.2.1"
                                             << "::ffff:192.0.2.2" << false;
    QTest::newRow("IPv6, not mapped") << "2001:db8::c000:201"
                                      << "192.0.2.1" << false;
}

// An IPv4 address mapped into IPv6 (RFC 4291 2.5.5.2) connects to the IPv4 address itself: one
// server's port, one lock, whichever spelling the holder took it by.
void DeviceLockTest::aServerElsewhereIsOneLockByEitherSpelling() {
    QFETCH(QString, holds);
    QFETCH(QString, takes);
    QFETCH(bool, held);
    const quint16 port = 27010;
    DeviceLock panels(lockFolder());
    QCOMPARE(panels.take(QHostAddress(holds), port, panelProgram).result,
             DeviceLock::Result::Taken);
    DeviceLock senders(lockFolder());
    const DeviceLock::Taking taking = senders.take(QHostAddress(takes), port, senderProgram);
    QCOMPARE(taking.result, held ? DeviceLock::Result::Held : DeviceLock::Result::Taken);
    QCOMPARE(DeviceLock::fileName(QHostAddress(holds), port) ==
                 DeviceLock::fileName(QHostAddress(takes), port),
             held);
}

void DeviceLockTest::whatTakesNoLockSaysWhy() {
    const QHostAddress address(QStringLiteral("192.0.2.1"));
    const quint16 port = 27012;
    // Something else under the lock's name.
    const QByteArray lockName =
        QFile::encodeName(lockFolder() + u'/' + DeviceLock::fileName(address, port));
    QCOMPARE(::mkfifo(lockName.constData(), 0600), 0);
    const DeviceLock::Taking fifo = DeviceLock(lockFolder()).take(address, port, senderProgram);
    QCOMPARE(fifo.result, DeviceLock::Result::Unavailable);
    QCOMPARE(fifo.error, EINVAL);
    // A folder that is not there, and no private folder at all.
    const DeviceLock::Taking nowhere =
        DeviceLock(m_folder->path() + QStringLiteral("/none")).take(address, port, senderProgram);
    QCOMPARE(nowhere.result, DeviceLock::Result::Unavailable);
    QCOMPARE(nowhere.error, ENOENT);
    QCOMPARE(DeviceLock(QString()).take(address, port, senderProgram).result,
             DeviceLock::Result::Unavailable);
}

void DeviceLockTest::holderText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("program");
    QTest::newRow("as written") << QByteArray("4711\nvx731k-panelProgram\n") << 4711LL
                                << "vx731k-panelProgram";
    QTest::newRow("empty, being written") << QByteArray() << 0LL << "";
    QTest::newRow("no line end") << QByteArray("4711\nvx731k-panelProgram") << 0LL << "";
    QTest::newRow("process 0") << QByteArray("0\nvx731k-panelProgram\n") << 0LL << "";
    QTest::newRow("a leading zero") << QByteArray("04711\nvx731k-panelProgram\n") << 0LL << "";
    QTest::newRow("eleven digits") << QByteArray("12345678901\nvx731k-panelProgram\n") << 0LL << "";
    QTest::newRow("a control character in the program")
        << QByteArray("4711\nvx731k\x1b[2J\n") << 0LL << "";
    QTest::newRow("a blank line after") << QByteArray("2\nc\n\n") << 0LL << "";
    QTest::newRow("a third line") << QByteArray("4711\nvx731k-panelProgram\nmore\n") << 0LL << "";
    QTest::newRow("a program of 65 bytes") << QByteArray("4711\n") + QByteArray(65, 'a') + '\n'
                                           << 0LL << "";
}

void DeviceLockTest::holderText() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, pid);
    QFETCH(QString, program);
    const std::optional<DeviceLock::Holder> holder = DeviceLock::parseHolder(text);
    QCOMPARE(holder.has_value(), pid != 0);
    if (holder) {
        QCOMPARE(holder->pid, pid);
        QCOMPARE(holder->program, program);
        QCOMPARE(DeviceLock::holderText(*holder), text);
    }
}

void DeviceLockTest::holderWords_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("others");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("told");
    QTest::newRow("this user's") << "vx731k-panel" << false << ""
                                 << "vx731k-panel (process 4711)";
    QTest::newRow("another user's") << "vx731k-panel" << true << "vxoperator"
                                    << "vx731k-panel (process 4711) of user vxoperator";
    QTest::newRow("another user's, without a name")
        << "vx731k-panel" << true << ""
        << "vx731k-panel (process 4711) of the user with ID @UID@";
    QTest::newRow("another user's, its program unread")
        << "" << true << "vxoperator"
        << "another program (process 4711) of user vxoperator";
}

// The holder's user is told wherever it is not this user, whose own process needs no owner.
void DeviceLockTest::holderWords() {
    QFETCH(QString, program);
    QFETCH(bool, others);
    QFETCH(QString, user);
    QFETCH(QString, told);
    const uint uid = others ? ::geteuid() + 1 : ::geteuid();
    told.replace(QStringLiteral("@UID@"), QString::number(uid));
    const DeviceLock::Holder holder{program, 4711, uid, user};
    QCOMPARE(DeviceWords::inUse(holder), QStringLiteral("in use by ") + told);
    const OpenFailure failure =
        classifyOpenFailure(Outcome::Kind::Busy, QStringLiteral("busy"), {}, {}, holder);
    QCOMPARE(failure.remedy.startsWith(QStringLiteral("Ask ")), others);
    QCOMPARE(DeviceWords::inUse(std::nullopt), QStringLiteral("in use by another program"));
}

void DeviceLockTest::effectiveUid_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<qint64>("uid");
    // fs/proc/array.c task_state: real, effective, saved and file system uids, tab-separated.
    QTest::newRow("as the kernel writes it")
        << QByteArray("Name:\tvx731k-panel\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t4711\n"
                      "Uid:\t1000\t64731\t64731\t64731\nGid:\t20\t20\t20\t20\n")
        << 64731LL;
    QTest::newRow("no Uid line") << QByteArray("Name:\tx\n") << -1LL;
    QTest::newRow("one field") << QByteArray("Uid:\t1000\n") << -1LL;
    QTest::newRow("no number") << QByteArray("Uid:\t1000\tx\t0\t0\n") << -1LL;
    QTest::newRow("empty") << QByteArray() << -1LL;
}

void DeviceLockTest::effectiveUid() {
    QFETCH(QByteArray, status);
    QFETCH(qint64, uid);
    const std::optional<uint> found = DeviceHolder::effectiveUid(status);
    QCOMPARE(found ? qint64(*found) : -1LL, uid);
}

void DeviceLockTest::exclusiveHoldSetAgain() {
    if (!isRoot())
        QSKIP("needs root, whom TIOCEXCL lets in, and another user, whom it keeps out");
    TestTerminal terminal(TestTerminal::Access::Everyone);
    QSerialPort port(terminal.path());
    QVERIFY(port.open(QIODevice::ReadWrite));
    QCOMPARE(ExclusiveHold::keep(port.handle()).state, ExclusiveHold::State::Kept);
    const QStringList open{QStringLiteral("open"), terminal.path()};
    QCOMPARE(probe(true, open), QStringLiteral("error %1").arg(EBUSY));

    // Root opens it by another name, which QSerialPort locks apart, and closes it: its close
    // clears the exclusive hold for every holder.
    const QString link = m_folder->path() + QStringLiteral("/unit");
    QVERIFY(QFile::link(terminal.path(), link));
    {
        QSerialPort other(link);
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    }
    QCOMPARE(probe(true, open), QStringLiteral("opened"));

    QCOMPARE(ExclusiveHold::keep(port.handle()).state, ExclusiveHold::State::Restored);
    QCOMPARE(probe(true, open), QStringLiteral("error %1").arg(EBUSY));
    QCOMPARE(ExclusiveHold::keep(port.handle()).state, ExclusiveHold::State::Kept);
}

QTEST_GUILESS_MAIN(DeviceLockTest)
#include "tst_device_lock.moc"
