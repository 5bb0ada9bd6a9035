// SPDX-License-Identifier: MIT
// A device is known by what it is, not by how it is named: every name of one device node is that
// device, the device as opened stays what it was when a link is re-pointed, and a name of any
// length opens once it is resolved.
#include "line/DeviceIdentity.h"
#include "line/TerminalPort.h"
#include "support/TestTerminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool sameDevice(const QString& one, const QString& other) {
    const std::optional<DeviceIdentity> first = DeviceIdentity::ofPath(one);
    const std::optional<DeviceIdentity> second = DeviceIdentity::ofPath(other);
    return first && second && first->sameDevice(*second);
}

// A path of exactly length bytes in the folder, made of folders of at most 200 bytes each.
QString pathOfLength(const QString& folder, qsizetype length) {
    QString path = folder;
    while (length - path.size() > 201) {
        path += u'/' + QString(199, u'd');
        QDir().mkpath(path);
    }
    return path + u'/' + QString(length - path.size() - 1, u'l');
}

} // namespace

class DeviceIdentityTest : public QObject {
    Q_OBJECT

private slots:
    void namesOfOneDevice_data();
    void namesOfOneDevice();
    void identityAsOpened();
    void resolvedPath_data();
    void resolvedPath();
    void nameOfAnyLengthOpens_data();
    void nameOfAnyLengthOpens();
};

void DeviceIdentityTest::namesOfOneDevice_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("same");
    QTest::newRow("its own path") << "terminal" << true;
    QTest::newRow("a link") << "link" << true;
    QTest::newRow("a relative link to the link") << "relative link" << true;
    QTest::newRow("another terminal") << "other" << false;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("nothing") << "missing" << false;
}

void DeviceIdentityTest::namesOfOneDevice() {
    QFETCH(QString, name);
    QFETCH(bool, same);
    TestTerminal terminal;
    TestTerminal other;
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("unit"));
    QVERIFY(QFile::link(terminal.path(), link));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    const QString relativeLink = folder.filePath(QStringLiteral("sub/unit"));
    QCOMPARE(::symlink("../unit", QFile::encodeName(relativeLink).constData()), 0);
    const QString file = folder.filePath(QStringLiteral("file"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    const QMap<QString, QString> names{{"terminal", terminal.path()},
                                       {"link", link},
                                       {"relative link", relativeLink},
                                       {"other", other.path()},
                                       {"file", file},
                                       {"missing", folder.filePath(QStringLiteral("gone"))}};
    QCOMPARE(sameDevice(terminal.path(), names.value(name)), same);
    QCOMPARE(sameDevice(names.value(name), terminal.path()), same);
    // A file that is no device is itself by its path.
    QVERIFY(sameDevice(file, folder.filePath(QStringLiteral("sub/../file"))));
}

void DeviceIdentityTest::identityAsOpened() {
    TestTerminal first;
    TestTerminal second;
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("unit"));
    QVERIFY(QFile::link(first.path(), link));
    const int handle = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(handle >= 0);
    const std::optional<DeviceIdentity> opened = DeviceIdentity::ofOpen(handle);
    QVERIFY(opened);
    QCOMPARE(opened->canonicalPath, first.path());

    // The operator re-points the link while the port stays open.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(second.path(), link));
    QVERIFY(!DeviceIdentity::ofPath(link)->sameDevice(*opened));
    QVERIFY(DeviceIdentity::ofPath(first.path())->sameDevice(*opened));
    QCOMPARE(DeviceIdentity::ofOpen(handle)->deviceNumber, opened->deviceNumber);
    ::close(handle);
}

void DeviceIdentityTest::resolvedPath_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("a bare name lies under /dev") << "null"
                                                 << "/dev/null";
    QTest::newRow("a link, followed") << "LINK"
                                      << "TERMINAL";
    QTest::newRow("relative, from the working folder") << "./unit"
                                                       << "TERMINAL";
    QTest::newRow("from above") << "../here/unit"
                                << "TERMINAL";
    QTest::newRow("nothing there: absolute and clean") << "./gone/../none"
                                                       << "FOLDER/none";
    QTest::newRow("nothing") << ""
                             << "";
}

void DeviceIdentityTest::resolvedPath() {
    QFETCH(QString, name);
    QFETCH(QString, resolved);
    TestTerminal terminal;
    QTemporaryDir folder;
    const QString here = folder.filePath(QStringLiteral("here"));
    QVERIFY(QDir().mkpath(here));
    QVERIFY(QFile::link(terminal.path(), here + QStringLiteral("/unit")));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here));
    name.replace(QStringLiteral("LINK"), here + QStringLiteral("/unit"));
    resolved.replace(QStringLiteral("TERMINAL"), terminal.path());
    resolved.replace(QStringLiteral("FOLDER"), QFileInfo(here).canonicalFilePath());
    const QString got = resolvedDevicePath(name);
    QDir::setCurrent(previous);
    QCOMPARE(got, resolved);
}

void DeviceIdentityTest::nameOfAnyLengthOpens_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("249 bytes") << 249;
    QTest::newRow("250 bytes") << 250;
    QTest::newRow("251 bytes") << 251;
    QTest::newRow("300 bytes") << 300;
}

void DeviceIdentityTest::nameOfAnyLengthOpens() {
    QFETCH(int, length);
    TestTerminal terminal;
    QTemporaryDir folder;
    const QString link = pathOfLength(folder.path(), length);
    QCOMPARE(QFile::encodeName(link).size(), length);
    QVERIFY(QFile::link(terminal.path(), link));

    // The line's port takes no lock file named after the name: it opens whatever its length,
    // by the name and resolved.
    {
        TerminalPort byName;
        QVERIFY(!byName.open(link));
    }
    const QString resolved = resolvedDevicePath(link);
    QCOMPARE(resolved, terminal.path());
    TerminalPort port;
    QVERIFY(!port.open(resolved));
}

QTEST_GUILESS_MAIN(DeviceIdentityTest)
#include "tst_device_identity.moc"
