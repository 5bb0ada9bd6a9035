// SPDX-License-Identifier: MIT
// Ordinary users on one machine: an operator in dialout opens the unit's device or its device
// server's port whatever another user (not in dialout, who may not open the device) puts in the
// shared lock folder, and whatever state that folder is in; root's own open is refused beside an
// operator's open line by every name; a lock file is never written through a name that reaches
// another file; and an exclusive hold that nobody holds is told as what it is. The operator is a
// user of its own in dialout, the other user is nobody without dialout; a pseudo-terminal whose
// slave is root:dialout 0660 stands in for the device.
#include "line/DeviceLock.h"
#include "support/ReachableCopy.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A user of this test's own: no entry in /etc/passwd is needed to run as it.
constexpr uid_t operatorUid = 64731;

QString probeProgram() {
    return reachableCopy(QStringLiteral(LOCK_PROBE));
}

gid_t dialout() {
    const group* found = ::getgrnam("dialout");
    return found ? found->gr_gid : 0;
}

QStringList asOperator(const QStringList& command) {
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(operatorUid),
                       QStringLiteral("--regid=%1").arg(operatorUid),
                       QStringLiteral("--groups=%1").arg(dialout()), QStringLiteral("--")} +
           command;
}

QStringList asOutsider(const QStringList& command) {
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                       QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                       QStringLiteral("--")} +
           command;
}

// The command in a mount namespace of its own whose /run/lock is a small tmpfs: "full" (no
// inode and no block left) or "read-only"; root sets it up, the command may drop to a user.
QStringList withLockFolder(const QString& state, const QStringList& command) {
    const QString setUp =
        state == QLatin1String("full")
            ? QStringLiteral("mount -t tmpfs -o size=8k,nr_inodes=8,mode=1777 tmpfs /run/lock && "
                             "for i in 1 2 3 4 5 6 7 8 9; do head -c 8192 /dev/zero "
                             "> /run/lock/fill$i 2>/dev/null; done; ")
            : QStringLiteral("mount -t tmpfs -o ro,mode=1777 tmpfs /run/lock && ");
    return QStringList{QStringLiteral("unshare"),
                       QStringLiteral("-m"),
                       QStringLiteral("--propagation"),
                       QStringLiteral("private"),
                       QStringLiteral("sh"),
                       QStringLiteral("-c"),
                       setUp + QStringLiteral("exec \"$@\""),
                       QStringLiteral("sh")} +
           command;
}

QProcessEnvironment ordinaryEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No private folder of the operator's: nothing of root's is taken for it.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/"));
    return environment;
}

QString run(const QStringList& command) {
    QProcess process;
    process.setProcessEnvironment(ordinaryEnvironment());
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(20000))
        return QStringLiteral("no answer");
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A program that says one line once it holds what it holds, and keeps it until its input ends.
class Holder {
public:
    explicit Holder(const QStringList& command) {
        m_process.setProcessEnvironment(ordinaryEnvironment());
        m_process.start(command.first(), command.mid(1));
        m_process.waitForReadyRead(20000);
        m_answer = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~Holder() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    QString answer() const { return m_answer; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QString m_answer;
};

// A pseudo-terminal whose slave is a dialout device, root:dialout 0660; the slave is not kept
// open here.
class DialoutTerminal {
public:
    DialoutTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            qFatal("no pseudo-terminal");
        m_path = QString::fromLocal8Bit(::ptsname(m_master));
        const QByteArray path = QFile::encodeName(m_path);
        if (::chown(path.constData(), 0, dialout()) != 0 || ::chmod(path.constData(), 0660) != 0)
            qFatal("%s cannot be made a dialout device", path.constData());
    }
    ~DialoutTerminal() { ::close(m_master); }
    DialoutTerminal(const DialoutTerminal&) = delete;
    DialoutTerminal& operator=(const DialoutTerminal&) = delete;
    QString path() const { return m_path; }
    // The kernel's exclusive hold, set by a program that then ends without letting it go: the
    // slave keeps it while its master lives.
    bool leaveExclusiveHold() const {
        const int slave = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOCTTY);
        const bool set = slave >= 0 && ::ioctl(slave, TIOCEXCL) == 0;
        if (slave >= 0)
            ::close(slave);
        return set;
    }

private:
    int m_master = -1;
    QString m_path;
};

// The name the line's own lock of a device once had in the shared folder.
QString sharedLockName(const QString& device) {
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return {};
    return QStringLiteral("/run/lock/vx731k-char-%1-%2.lock")
        .arg(QString::number(major(info.st_rdev)), QString::number(minor(info.st_rdev)));
}

// QSerialPort's lock file of a device under /dev.
QString qtLockName(const QString& device) {
    return QStringLiteral("/run/lock/LCK..") + device.mid(5).replace(u'/', u'_');
}

} // namespace

class DeviceUsers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void anotherUsersFileKeepsNobodyOff_data();
    void anotherUsersFileKeepsNobodyOff();
    void rootIsRefusedBesideAnOperatorsLine_data();
    void rootIsRefusedBesideAnOperatorsLine();
    void anotherOperatorIsToldWhoseLineItIs_data();
    void anotherOperatorIsToldWhoseLineItIs();
    void aLockFileIsNeverWrittenThrough_data();
    void aLockFileIsNeverWrittenThrough();
    void aHoldThatNobodyHoldsIsToldAsSuch();
};

void DeviceUsers::initTestCase() {
    if (::geteuid() != 0)
        QSKIP("needs root, to run programs as other users and to set up mount namespaces");
    QVERIFY(dialout() != 0);
}

void DeviceUsers::anotherUsersFileKeepsNobodyOff_data() {
    // What the other user holds: a file's path ("" for none), its text, and the state of the
    // lock folder the operator's open sees ("" as it is).
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("network");
    QTest::newRow("the device's old lock name, held and naming systemd") << "@LOCK@"
                                                                         << "1\\nsystemd\\n"
                                                                         << "" << false;
    QTest::newRow("QSerialPort's lock file of the device") << "@QTLOCK@"
                                                           << "1\\nvx731k-send\\n@HOST@\\n"
                                                           << "" << false;
    QTest::newRow("a full lock folder") << ""
                                        << ""
                                        << "full" << false;
    QTest::newRow("a read-only lock folder") << ""
                                             << ""
                                             << "read-only" << false;
    QTest::newRow("a device server's lock name, held and naming systemd")
        << "/run/lock/vx731k-tcp-this-machine-@PORT@.lock"
        << "1\\nsystemd\\n"
        << "" << true;
    QTest::newRow("a device server's port, a full lock folder") << ""
                                                                << ""
                                                                << "full" << true;
}

void DeviceUsers::anotherUsersFileKeepsNobodyOff() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, folder);
    QFETCH(bool, network);
    DialoutTerminal terminal;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QString device =
        network ? QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()) : terminal.path();
    file.replace(QStringLiteral("@LOCK@"), sharedLockName(terminal.path()))
        .replace(QStringLiteral("@QTLOCK@"), qtLockName(terminal.path()))
        .replace(QStringLiteral("@PORT@"), QString::number(server.serverPort()));
    text.replace(QStringLiteral("@HOST@"), QSysInfo::machineHostName());
    const auto removeFile = qScopeGuard([&file] {
        if (!file.isEmpty())
            QFile::remove(file);
    });
    std::unique_ptr<Holder> squatter;
    if (!file.isEmpty()) {
        QVERIFY(!QFile::exists(file));
        squatter = std::make_unique<Holder>(
            asOutsider({probeProgram(), QStringLiteral("squat"), file, text}));
        QCOMPARE(squatter->answer(), QStringLiteral("held"));
        // Made as anyone may: the lock folder is world-writable, the file open to all.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    }
    const QStringList open = asOperator({probeProgram(), QStringLiteral("line"), device});
    QCOMPARE(run(folder.isEmpty() ? open : withLockFolder(folder, open)), QStringLiteral("opened"));
}

void DeviceUsers::rootIsRefusedBesideAnOperatorsLine_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("byLink");
    QTest::newRow("the lock folder as it is") << "" << false;
    QTest::newRow("the lock folder as it is, by a link") << "" << true;
    QTest::newRow("a read-only lock folder") << "read-only" << false;
    QTest::newRow("a full lock folder, by a link") << "full" << true;
}

// Root passes the kernel's exclusive hold; the lock on the opened device holds for it too.
void DeviceUsers::rootIsRefusedBesideAnOperatorsLine() {
    QFETCH(QString, folder);
    QFETCH(bool, byLink);
    DialoutTerminal terminal;
    QTemporaryDir links;
    QCOMPARE(::chmod(QFile::encodeName(links.path()).constData(), 0755), 0);
    const QString link = links.filePath(QStringLiteral("unit"));
    QVERIFY(QFile::link(terminal.path(), link));
    Holder line(asOperator({probeProgram(), QStringLiteral("hold"), terminal.path()}));
    QCOMPARE(line.answer(), QStringLiteral("opened"));
    const QStringList open{probeProgram(), QStringLiteral("line"), byLink ? link : terminal.path()};
    const QString answer = run(folder.isEmpty() ? open : withLockFolder(folder, open));
    // Root reads what the operator's process runs, and names whose it is.
    QVERIFY2(answer.startsWith(QStringLiteral("failed: it is in use by %1 (process %2) of the user "
                                              "with ID %3.")
                                   .arg(probeProgram().section(u'/', -1))
                                   .arg(line.pid())
                                   .arg(operatorUid)),
             qPrintable(answer));
}

void DeviceUsers::anotherOperatorIsToldWhoseLineItIs_data() {
    // The name of the operator's program, which another user may read only as the name the
    // process gives itself, and the holder told for it.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("told");
    QTest::newRow("the program's own name") << "lock_probe"
                                            << "lock_probe (process @PID@)";
    QTest::newRow("a name the operator chose") << "vx731k-panel"
                                               << "vx731k-panel (process @PID@)";
    QTest::newRow("a name that is no plain name") << "lock probe"
                                                  << "another program (process @PID@)";
}

// Another user in dialout is told the holder by its user, which the kernel shows: only a user who
// may open the device can hold it, whatever its process calls itself.
void DeviceUsers::anotherOperatorIsToldWhoseLineItIs() {
    QFETCH(QString, program);
    QFETCH(QString, told);
    DialoutTerminal terminal;
    QTemporaryDir programs;
    QCOMPARE(::chmod(QFile::encodeName(programs.path()).constData(), 0755), 0);
    const QString copy = programs.filePath(program);
    QVERIFY(QFile::copy(probeProgram(), copy));
    QCOMPARE(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
    Holder line(asOperator({copy, QStringLiteral("hold"), terminal.path()}));
    QCOMPARE(line.answer(), QStringLiteral("opened"));
    const QStringList asAnotherOperator{QStringLiteral("setpriv"),
                                        QStringLiteral("--reuid=nobody"),
                                        QStringLiteral("--regid=nogroup"),
                                        QStringLiteral("--groups=%1").arg(dialout()),
                                        QStringLiteral("--"),
                                        probeProgram(),
                                        QStringLiteral("line"),
                                        terminal.path()};
    const QString answer = run(asAnotherOperator);
    told.replace(QStringLiteral("@PID@"), QString::number(line.pid()));
    QVERIFY2(answer.startsWith(QStringLiteral("failed: it is in use by %1 of the user with ID %2. "
                                              "Ask the user with ID %2 to close it, or choose "
                                              "another port.")
                                   .arg(told)
                                   .arg(operatorUid)),
             qPrintable(answer));
}

void DeviceUsers::aLockFileIsNeverWrittenThrough_data() {
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("a hard link to another file") << true;
    QTest::newRow("a file of another user's") << false;
}

void DeviceUsers::aLockFileIsNeverWrittenThrough() {
    QFETCH(bool, hardLink);
    QTemporaryDir folder;
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0700), 0);
    const QHostAddress address(QStringLiteral("192.0.2.1"));
    const quint16 port = 27020;
    const QString name = folder.filePath(DeviceLock::fileName(address, port));
    const QByteArray before("another file's own text\n");
    const QString other = hardLink ? folder.filePath(QStringLiteral("other")) : name;
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    if (hardLink)
        QCOMPARE(::link(QFile::encodeName(other).constData(), QFile::encodeName(name).constData()),
                 0);
    else
        QCOMPARE(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
    DeviceLock lock(folder.path());
    const DeviceLock::Taking taking = lock.take(address, port, QStringLiteral("vx731k-send"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(taking.result, DeviceLock::Result::Unavailable);
}

// A program that set the hold and ended: the kernel refuses every open but root's (EBUSY),
// though nobody holds the device's lock or has it open.
void DeviceUsers::aHoldThatNobodyHoldsIsToldAsSuch() {
    DialoutTerminal terminal;
    QVERIFY(terminal.leaveExclusiveHold());
    const QString answer =
        run(asOperator({probeProgram(), QStringLiteral("line"), terminal.path()}));
    QVERIFY2(answer.startsWith(QStringLiteral("failed: it is held for one program alone (the "
                                              "kernel's exclusive hold), and no program of yours "
                                              "has it open: a program that held it ended without "
                                              "letting it go")),
             qPrintable(answer));
    QVERIFY2(answer.contains(QStringLiteral("A pseudo-terminal keeps that hold for as long as the "
                                            "program that made it keeps the terminal; vx731k-sim "
                                            "lets it go by itself once its holder has ended, "
                                            "other such programs (socat) do not")),
             qPrintable(answer));
    QVERIFY2(!answer.contains(QStringLiteral("in use by")), qPrintable(answer));
}

QTEST_GUILESS_MAIN(DeviceUsers)
#include "tst_device_users.moc"
