// SPDX-License-Identifier: MIT
// One opener of ours per device, by every name and for root too: the lock is the device's, not the
// name's; a holder that ended, whoever it was, leaves no lock behind; and the kernel's exclusive
// hold that another program's close cleared is set again. Other users are `runuser -u nobody`.
#include "line/DeviceIdentity.h"
#include "line/DeviceLock.h"
#include "line/ExclusiveHold.h"
#include "ports/DeviceWords.h"
#include "support/ReachableCopy.h"
#include "support/TestTerminal.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;
const QString panelProgram = QStringLiteral("vx731k-panel");
const QString senderProgram = QStringLiteral("vx731k-send");

DeviceIdentity identityOf(const QString& path) {
    const std::optional<DeviceIdentity> identity = DeviceIdentity::ofPath(path);
    if (!identity)
        qFatal("no device at %s", qPrintable(path));
    return *identity;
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

// A holder in a process of its own, which says once it holds the lock.
class ProbeHolder {
public:
    ProbeHolder(bool asNobody, const QString& folder, const QString& device,
                const QString& program) {
        const QStringList command =
            probeCommand(asNobody, {QStringLiteral("hold"), folder, device, program});
        m_process.start(command.first(), command.mid(1));
        m_process.waitForReadyRead(20000);
        m_answer = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~ProbeHolder() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(20000);
    }
    QString answer() const { return m_answer; }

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
    void aHeldLockNamesItsHolderWhileItChangesHands();
    void aServerOnThisMachineIsOneLockByEveryAddress_data();
    void aServerOnThisMachineIsOneLockByEveryAddress();
    void whatTakesNoLockSaysWhy();
    void holderText_data();
    void holderText();
    void exclusiveHoldSetAgain();

private:
    std::optional<QTemporaryDir> m_folder;
    QString lockFolder() const { return m_folder->path() + QStringLiteral("/lock"); }
};

void DeviceLockTest::init() {
    m_folder.emplace();
    QVERIFY(m_folder->isValid());
    // As /run/lock is on Debian 12 and 13: root's, and every user may write it (sticky).
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("lock")));
    QCOMPARE(::chmod(QFile::encodeName(m_folder->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(lockFolder()).constData(), 01777), 0);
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

    DeviceLock first(lockFolder());
    QCOMPARE(first.take(identityOf(link), panelProgram).result, DeviceLock::Result::Taken);
    DeviceLock other(lockFolder());
    const DeviceLock::Taking taking = other.take(identityOf(second), senderProgram);
    QCOMPARE(taking.result, DeviceLock::Result::Held);
    const DeviceLock::Holder holder{panelProgram, QCoreApplication::applicationPid()};
    QCOMPARE(taking.holder, holder);
    QCOMPARE(DeviceWords::inUse(taking.holder),
             QStringLiteral("in use by vx731k-panel (process %1)")
                 .arg(QCoreApplication::applicationPid()));
    QCOMPARE(DeviceLock::holderOf(identityOf(second), lockFolder()), holder);
    // Another device is another lock.
    TestTerminal another(TestTerminal::Access::Everyone);
    QCOMPARE(other.take(identityOf(another.path()), senderProgram).result,
             DeviceLock::Result::Taken);
}

void DeviceLockTest::refusedForRootToo() {
    if (!isRoot())
        QSKIP("needs root, to run a holder as another user");
    TestTerminal terminal(TestTerminal::Access::Everyone);
    ProbeHolder holder(true, lockFolder(), terminal.path(), senderProgram);
    QCOMPARE(holder.answer(), QStringLiteral("taken"));
    DeviceLock lock(lockFolder());
    const DeviceLock::Taking taking = lock.take(identityOf(terminal.path()), panelProgram);
    QCOMPARE(taking.result, DeviceLock::Result::Held);
    QVERIFY(taking.holder);
    QCOMPARE(taking.holder->program, senderProgram);
    QVERIFY(taking.holder->pid > 0 && taking.holder->pid != QCoreApplication::applicationPid());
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
    const DeviceIdentity device = identityOf(terminal.path());
    {
        ProbeHolder holder(holderIsNobody, lockFolder(), terminal.path(), panelProgram);
        QCOMPARE(holder.answer(), QStringLiteral("taken"));
        const std::optional<DeviceLock::Holder> held = DeviceLock::holderOf(device, lockFolder());
        QVERIFY(held);
        // Killed: it removes nothing, and its file stays behind with its process ID.
        QCOMPARE(::kill(static_cast<pid_t>(held->pid), SIGKILL), 0);
        QTRY_VERIFY(!DeviceLock::holderOf(device, lockFolder()));
        QVERIFY(QFile::exists(lockFolder() + u'/' + DeviceLock::fileName(device)));
    }
    QCOMPARE(probe(takerIsNobody,
                   {QStringLiteral("take"), lockFolder(), terminal.path(), senderProgram}),
             QStringLiteral("taken"));
}

void DeviceLockTest::releaseLetsTheNextIn() {
    TestTerminal terminal(TestTerminal::Access::Everyone);
    const DeviceIdentity device = identityOf(terminal.path());
    DeviceLock first(lockFolder());
    QCOMPARE(first.take(device, panelProgram).result, DeviceLock::Result::Taken);
    first.release();
    QVERIFY(!DeviceLock::holderOf(device, lockFolder()));
    QVERIFY(!QFile::exists(lockFolder() + u'/' + DeviceLock::fileName(device)));
    DeviceLock next(lockFolder());
    QCOMPARE(next.take(device, senderProgram).result, DeviceLock::Result::Taken);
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
                 DeviceLock::Holder({panelProgram, QCoreApplication::applicationPid()}));
}

void DeviceLockTest::whatTakesNoLockSaysWhy() {
    TestTerminal terminal(TestTerminal::Access::Everyone);
    const DeviceIdentity device = identityOf(terminal.path());
    // Another program made something else under the lock's name.
    const QByteArray lockName =
        QFile::encodeName(lockFolder() + u'/' + DeviceLock::fileName(device));
    QCOMPARE(::mkfifo(lockName.constData(), 0666), 0);
    const DeviceLock::Taking fifo = DeviceLock(lockFolder()).take(device, senderProgram);
    QCOMPARE(fifo.result, DeviceLock::Result::Unavailable);
    QCOMPARE(fifo.error, EINVAL);
    QVERIFY(!DeviceLock::holderOf(device, lockFolder()));
    // A folder that is not there.
    const DeviceLock::Taking nowhere =
        DeviceLock(m_folder->path() + QStringLiteral("/none")).take(device, senderProgram);
    QCOMPARE(nowhere.result, DeviceLock::Result::Unavailable);
    QCOMPARE(nowhere.error, ENOENT);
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
