// SPDX-License-Identifier: MIT
// Each system's rule for the device behind "Com1:" to "Com9:", [Ports] above every rule, and a
// [Ports] line that names no device never left to the system's rule.
#include "ports/PortNames.h"
#include "ports/ServerFailureWords.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

class PortNames : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eachSystemsRule_data();
    void eachSystemsRule();
    void portsSectionHoldsEverywhere_data();
    void portsSectionHoldsEverywhere();
    void keysThatAreNoPortAreNamed();
    void portsAndDryRunTellTheFile_data();
    void portsAndDryRunTellTheFile();

private:
    void writeSettings(const QByteArray& contents);
    // "@DIR@" stands for the settings home, "@HOME@" for the user's home folder, "@SYSTEM@" for
    // the system's own device of the port.
    QString expand(QString text, int port = 1) const;

    std::unique_ptr<QTemporaryDir> m_home;
};

namespace {

struct Run {
    QStringList out;
    QString err;
};

Run runWithSettings(const QString& program, const QStringList& arguments, const QString& home) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {{}, QStringLiteral("%1 failed: %2").arg(program, process.readAllStandardError())};
    return {QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n'),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

const QString notChanged =
    QStringLiteral("skipped; the panel will not change this file until it is corrected");

} // namespace

void PortNames::init() {
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_home->path().toLocal8Bit());
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("731k")));
}

void PortNames::cleanup() {
    m_home.reset();
    qunsetenv("XDG_CONFIG_HOME");
}

void PortNames::writeSettings(const QByteArray& contents) {
    QFile file(m_home->path() + QStringLiteral("/731k/731k.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(expand(QString::fromLatin1(contents)).toLatin1());
}

QString PortNames::expand(QString text, int port) const {
    text.replace(QStringLiteral("@DIR@"), m_home->path());
    text.replace(QStringLiteral("@HOME@"), QDir::homePath());
    text.replace(QStringLiteral("@SYSTEM@"), systemDeviceForPort(port, thisSystem()));
    return text;
}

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

void PortNames::portsSectionHoldsEverywhere_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    // Part of the reason the port has no device; empty when it has one.
    QTest::addColumn<QString>("problem");
    const QByteArray byId =
        "[Ports]\nCom2 = /dev/serial/by-id/usb-FTDI-if00-port0 ; the studio's adapter\n";
    QTest::newRow("a by-id name with blanks and a comment")
        << byId << 2 << "/dev/serial/by-id/usb-FTDI-if00-port0"
        << "";
    QTest::newRow("a port the section leaves out") << byId << 3 << "@SYSTEM@"
                                                   << "";
    QTest::newRow("no settings file at all") << QByteArray() << 1 << "@SYSTEM@"
                                             << "";
    QTest::newRow("COM2 under [ports]")
        << QByteArray("[ports]\nCOM2=/dev/ttyUSB1\n") << 2 << "/dev/ttyUSB1"
        << "";
    QTest::newRow("com2 under [PORTS]")
        << QByteArray("[PORTS]\ncom2=/dev/ttyUSB1\n") << 2 << "/dev/ttyUSB1"
        << "";
    QTest::newRow("from the home folder")
        << QByteArray("[Ports]\nCom2=~/vx-unit\n") << 2 << "@HOME@/vx-unit"
        << "";
    // The panel and the sender have working folders of their own; the settings file has one.
    QTest::newRow("relative, from the settings file's folder")
        << QByteArray("[Ports]\nCom2=./unit\n") << 2 << "@DIR@/731k/unit"
        << "";
    QTest::newRow("relative, from above the settings file's folder")
        << QByteArray("[Ports]\nCom2=../run/unit\n") << 2 << "@DIR@/run/unit"
        << "";
    QTest::newRow("a bare name as QSerialPort takes it, under /dev")
        << QByteArray("[Ports]\nCom2=ttyUSB1\n") << 2 << "ttyUSB1"
        << "";
    QTest::newRow("a tilde not at the start")
        << QByteArray("[Ports]\nCom2=/tmp/~/x\n") << 2 << "/tmp/~/x"
        << "";
    QTest::newRow("a network port as written")
        << QByteArray("[Ports]\nCom2=tcp://127.0.0.1:3001\n") << 2 << "tcp://127.0.0.1:3001"
        << "";
    QTest::newRow("a byte order mark")
        << QByteArray("\xef\xbb\xbf[Ports]\nCom2=/dev/ttyUSB1\n") << 2 << "/dev/ttyUSB1"
        << "";
    QTest::newRow("bad lines elsewhere hide nothing")
        << QByteArray("; mine\njunk\n[Ports]\nCom1 is the desk\nCom20 /dev/x\nCom2=/dev/ttyUSB1\n"
                      "[Startup]\nmore junk\n")
        << 2 << "/dev/ttyUSB1"
        << "";
    // The file may name the port's device where it cannot be read: the system's own device
    // could reach something nobody chose.
    QTest::newRow("a NUL byte leaves no port to the system")
        << QByteArray("[Ports]\nCom2=/dev/ttyUSB1\n\0\n", 28) << 2 << ""
        << "cannot be read, and it may name a device for Com2. So the system's";
    QTest::newRow("a bad line leaves an unnamed port no device")
        << QByteArray("Ports]\nCom2=/dev/ttyUSB1\n") << 3 << ""
        << "has a line the panel cannot read (line 1), which may be meant for Com3.";
    QTest::newRow("a lone CR hides the port's line in another")
        << QByteArray("[Ports]\nCom2=/dev/null\rCom1=/dev/ttyUSB1\n") << 1 << ""
        << "has a line the panel cannot read (line 2), which may be meant for Com1.";
    QTest::newRow("a port under another section")
        << QByteArray("[Port]\nCom2=/dev/ttyUSB1\n") << 2 << ""
        << "names Com2 under [Port], not under [Ports].";
    QTest::newRow("a key that is no port leaves unnamed ports no device")
        << QByteArray("[Ports]\nCom02=/dev/ttyUSB1\n") << 2 << ""
        << "[Ports] has Com02=/dev/ttyUSB1, but the ports are Com1 to Com9.";
    // A key that only starts with a port's name is no line of that port.
    QTest::newRow("Com1-spare beside Com1")
        << QByteArray("[Ports]\nCom1=/dev/ttyUSB0\nCom1-spare=/dev/ttyUSB9\n") << 1
        << "/dev/ttyUSB0"
        << "";
    QTest::newRow("Com1-spare alone")
        << QByteArray("[Ports]\nCom1-spare=/dev/ttyUSB9\n") << 1 << ""
        << "[Ports] has Com1-spare=/dev/ttyUSB9, but the ports are Com1 to Com9.";
    QTest::newRow("nothing after Com2=")
        << QByteArray("[Ports]\nCom2=\n") << 2 << ""
        << "line 2 of @DIR@/731k/731k.ini, \"Com2=\", names no device for Com2.";
    QTest::newRow("quotes around nothing") << QByteArray("[Ports]\nCom2=\"\"\n") << 2 << ""
                                           << "names no device for Com2.";
    QTest::newRow("a colon in place of =")
        << QByteArray("[Ports]\nCom2: /dev/ttyUSB1\n") << 2 << ""
        << "line 2 of @DIR@/731k/731k.ini, \"Com2: /dev/ttyUSB1\", names no device for Com2: it "
           "has no \"=\"";
    QTest::newRow("the port's name alone")
        << QByteArray("[Ports]\nCom2=/dev/ttyUSB1\ncom2\n") << 2 << ""
        << "line 3 of ";
    QTest::newRow("under a section line left open")
        << QByteArray("[Ports]\nCom1=/dev/ttyUSB0\n[Ports\nCom2=/dev/ttyUSB1\n") << 2 << ""
        << "line 4 of @DIR@/731k/731k.ini, \"Com2=/dev/ttyUSB1\", stands under line 3, \"[Ports\", "
           "which is no section line.";
    QTest::newRow("a good port before the section line left open")
        << QByteArray("[Ports]\nCom1=/dev/ttyUSB0\n[Ports\nCom2=/dev/ttyUSB1\n") << 1
        << "/dev/ttyUSB0"
        << "";
    QTest::newRow("before any section")
        << QByteArray("Com2=/dev/ttyUSB1\n[Ports]\n") << 2 << ""
        << "line 1 of @DIR@/731k/731k.ini, \"Com2=/dev/ttyUSB1\", stands before any section; put "
           "it under [Ports].";
    QTest::newRow("two devices") << QByteArray("[Ports]\nCom2=/dev/ttyUSB0,/dev/ttyUSB1\n") << 2
                                 << ""
                                 << "names more than one device for Com2";
}

void PortNames::portsSectionHoldsEverywhere() {
    QFETCH(QByteArray, contents);
    QFETCH(int, port);
    QFETCH(QString, device);
    QFETCH(QString, problem);
    if (!contents.isNull())
        writeSettings(contents);
    const PortDevice mapped = hostDeviceForPort(QStringLiteral("731k"), port);
    QCOMPARE(mapped.device, expand(device, port));
    if (problem.isEmpty())
        QCOMPARE(mapped.problem, QString());
    else
        QVERIFY2(mapped.problem.contains(expand(problem)), qPrintable(mapped.problem));
}

void PortNames::keysThatAreNoPortAreNamed() {
    writeSettings("[Ports]\nCom1=/dev/ttyUSB0\nCom10=/dev/ttyUSB1\nPort1 = /dev/ttyUSB2 ; desk\n"
                  "com0=\nCOM3=/dev/ttyUSB3\n[Startup]\nCom11=x\n");
    const QStringList expected{
        QStringLiteral("[Ports] has Com10=/dev/ttyUSB1, but the ports are Com1 to Com9."),
        QStringLiteral("[Ports] has Port1=/dev/ttyUSB2, but the ports are Com1 to Com9."),
        QStringLiteral("[Ports] has com0=, but the ports are Com1 to Com9.")};
    QCOMPARE(keysThatAreNoPort(QStringLiteral("731k")), expected);
    QCOMPARE(hostDeviceForPort(QStringLiteral("731k"), 1).keysThatAreNoPort, expected);
    QCOMPARE(hostDeviceForPort(QStringLiteral("731k"), 3).device, QStringLiteral("/dev/ttyUSB3"));
}

void PortNames::portsAndDryRunTellTheFile_data() {
    QTest::addColumn<QByteArray>("contents");
    // Lines --ports prints, each up to its end or as the start of a longer line.
    QTest::addColumn<QStringList>("ports");
    // What --ports and the sender print on stderr.
    QTest::addColumn<QStringList>("warnings");
    // The sender's port line in a dry run of "run".
    QTest::addColumn<QString>("dryRunPort");

    const QStringList junkNotice{
        "Line 4 of @DIR@/731k/731k.ini is neither a section, a key=value, a comment nor blank: "
        "\"this line is junk\". It is " +
        notChanged + '.'};
    QTest::newRow("junk under [Startup]")
        << QByteArray("[Ports]\nCom1=@DIR@/vx-unit\n[Startup]\nthis line is junk\n")
        << QStringList{"  Com1: @DIR@/vx-unit (not present)"} << junkNotice
        << "port: Com1 (@DIR@/vx-unit) (dry run: nothing is sent)";

    // What stat(2) says of a path that reaches nothing: only ENOENT and ENOTDIR are "not
    // present" (path_resolution(7); NAME_MAX 255 and PATH_MAX 4096 in linux/limits.h).
    const QByteArray longPart(256, 'x');
    QByteArray longPath = "/dev";
    while (longPath.size() <= 4096)
        longPath += "/.";
    longPath += "/ttyS0";
    QTest::newRow("a name part of 256 bytes")
        << QByteArray("[Ports]\nCom1=@DIR@/" + longPart + "\n")
        << QStringList{"  Com1: @DIR@/" + QString::fromLatin1(longPart) + " (File name too long)"}
        << QStringList{} << "port: Com1 (";
    QTest::newRow("a path of more than 4,096 bytes")
        << QByteArray("[Ports]\nCom1=" + longPath + "\n")
        << QStringList{"  Com1: " + QString::fromLatin1(longPath) + " (File name too long)"}
        << QStringList{} << "port: Com1 (";
    QTest::newRow("a file where a folder would be")
        << QByteArray("[Ports]\nCom1=@DIR@/731k/731k.ini/unit\n")
        << QStringList{"  Com1: @DIR@/731k/731k.ini/unit (not present)"} << QStringList{}
        << "port: Com1 (";

    const QString malformed = notAnAddress(QStringLiteral("tcp://studio")).text;
    QTest::newRow("network ports")
        << QByteArray("[Ports]\nCom1=tcp://127.0.0.1:3001\nCom2=rfc2217://[::1]:3002\n"
                      "Com3=tcp://studio\n")
        << QStringList{"  Com1: tcp://127.0.0.1:3001 (network; not tried)",
                       "  Com2: rfc2217://[::1]:3002 (network; not tried)",
                       "  Com3: tcp://studio (" + malformed + ')'}
        << QStringList{} << "port: Com1 (tcp://127.0.0.1:3001) (dry run: nothing is sent)";

    const QString noDevice =
        QStringLiteral("line 2 of @DIR@/731k/731k.ini, \"Com1=\", names no device for Com1.");
    QTest::newRow("a port that names no device, a key that is no port")
        << QByteArray("[Ports]\nCom1=\nCom10=/dev/ttyUSB0\n")
        << QStringList{"  Com1: none (" + noDevice}
        << QStringList{"[Ports] has Com10=/dev/ttyUSB0, but the ports are Com1 to Com9."}
        << "port: Com1 (none: " + noDevice;
}

void PortNames::portsAndDryRunTellTheFile() {
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, ports);
    QFETCH(QStringList, warnings);
    QFETCH(QString, dryRunPort);
    writeSettings(contents);

    const Run listing =
        runWithSettings(QStringLiteral(VX731K_PANEL), {QStringLiteral("--ports")}, m_home->path());
    const Run dryRun =
        runWithSettings(QStringLiteral(VX731K_SEND),
                        {QStringLiteral("--dry-run"), QStringLiteral("run")}, m_home->path());
    for (const QString& line : ports) {
        const QString expected = expand(line);
        QVERIFY2(std::any_of(listing.out.begin(), listing.out.end(),
                             [&](const QString& printed) { return printed.startsWith(expected); }),
                 qPrintable(listing.out.join(u'\n') + listing.err));
    }
    QVERIFY2(
        std::any_of(dryRun.out.begin(), dryRun.out.end(),
                    [&](const QString& printed) { return printed.startsWith(expand(dryRunPort)); }),
        qPrintable(dryRun.out.join(u'\n') + dryRun.err));
    for (const QString& warning : warnings) {
        QVERIFY2(listing.err.contains(expand(warning)), qPrintable(listing.err));
        QVERIFY2(dryRun.err.contains(expand(warning)), qPrintable(dryRun.err));
    }
    if (warnings.isEmpty()) {
        QCOMPARE(listing.err, QString());
        QCOMPARE(dryRun.err, QString());
    }
}

QTEST_GUILESS_MAIN(PortNames)
#include "tst_port_names.moc"
