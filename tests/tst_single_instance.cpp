// SPDX-License-Identifier: MIT
// Two starts with the same settings file whose steps interleave: exactly one runs, and the other
// reaches it. Without XDG_RUNTIME_DIR the socket goes in a folder only the user can enter, and a
// folder of that name that others may enter, or that is not the user's, is not used.
#include "instance/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bothLookThenBothClaim();
    void socketFolder_data();
    void socketFolder();
    void longRuntimeFolder_data();
    void longRuntimeFolder();

private:
    QTemporaryDir m_home;
};

namespace {

enum class Before { Nothing, OpenFolder, StrangersFolder, LinkToOwnFolder };

bool holdsSocket(const QString& folder) {
    const QStringList names =
        QDir(folder).entryList(QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    return std::any_of(names.begin(), names.end(), [&folder](const QString& name) {
        struct stat info {};
        return ::lstat(QFile::encodeName(folder + u'/' + name).constData(), &info) == 0 &&
               S_ISSOCK(info.st_mode);
    });
}

} // namespace

void SingleInstanceTest::initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("XDG_RUNTIME_DIR", m_home.path().toLocal8Bit());
}

void SingleInstanceTest::bothLookThenBothClaim() {
    const QString settings = m_home.path() + QStringLiteral("/731k/731k.ini");
    SingleInstance first(settings);
    SingleInstance second(settings);
    // Each finds nobody running before either answers.
    QCOMPARE(first.askRunningToComeForward(), SingleInstance::Found::Nobody);
    QCOMPARE(second.askRunningToComeForward(), SingleInstance::Found::Nobody);
    QVERIFY(first.claim());
    QVERIFY2(!second.claim(), "both starts run");
    first.windowShown();

    // The one that runs still answers: the other did not take its place.
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    std::future<SingleInstance::Found> asked =
        std::async(std::launch::async, [&second] { return second.askRunningToComeForward(); });
    QTRY_VERIFY(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QCOMPARE(asked.get(), SingleInstance::Found::Raised);
    QTRY_COMPARE(raised.count(), 1);
}

void SingleInstanceTest::socketFolder_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<bool>("used");
    QTest::newRow("made for the user") << Before::Nothing << true;
    QTest::newRow("one that others may enter") << Before::OpenFolder << false;
    QTest::newRow("another user's") << Before::StrangersFolder << false;
    QTest::newRow("a link to a folder of the user's") << Before::LinkToOwnFolder << false;
}

void SingleInstanceTest::socketFolder() {
    QFETCH(Before, before);
    QFETCH(bool, used);
    QTemporaryDir temporary;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    const QString folder =
        temporary.path() + QStringLiteral("/vx731k-panel-") + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(folder);
    switch (before) {
    case Before::Nothing:
        break;
    case Before::OpenFolder:
        QCOMPARE(::mkdir(native.constData(), 0755), 0);
        QCOMPARE(::chmod(native.constData(), 0755), 0);
        break;
    case Before::StrangersFolder:
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::mkdir(native.constData(), 0700), 0);
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0); // nobody
        break;
    case Before::LinkToOwnFolder:
        QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("own")));
        QVERIFY(QFile::setPermissions(temporary.path() + QStringLiteral("/own"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(temporary.path() + QStringLiteral("/own"), folder));
        break;
    }

    SingleInstance instance(m_home.path() + QStringLiteral("/folder/731k/731k.ini"));
    const SingleInstance::Start start = instance.start();
    qputenv("XDG_RUNTIME_DIR", runtime);
    qunsetenv("TMPDIR");
    QVERIFY(start.runs);
    const QString notes = start.notes.join(u'\n');
    if (used) {
        QCOMPARE(notes, QString());
        struct stat info {};
        QCOMPARE(::lstat(native.constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
        QVERIFY(holdsSocket(folder));
    } else {
        QVERIFY2(notes.contains(folder + QStringLiteral(" is not a folder that only this user "
                                                        "can enter")),
                 qPrintable(notes));
        QVERIFY(!holdsSocket(folder));
        QVERIFY(!holdsSocket(temporary.path() + QStringLiteral("/own")));
    }
}

void SingleInstanceTest::longRuntimeFolder_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("longTemporaryFolder");
    // Qt's local sockets take a path of at most 106 bytes (sun_path of 108, less its NUL and a
    // NUL that Qt keeps for an abstract name); the socket's own name and its "/" take 30.
    QTest::newRow("76 bytes, the longest it fits in") << 76 << false;
    QTest::newRow("77 bytes") << 77 << false;
    QTest::newRow("103 bytes") << 103 << false;
    QTest::newRow("300 bytes") << 300 << false;
    QTest::newRow("103 bytes, and TMPDIR as long") << 103 << true;
}

void SingleInstanceTest::longRuntimeFolder() {
    QFETCH(int, length);
    QFETCH(bool, longTemporaryFolder);
    QTemporaryDir base;
    const auto folderOf = [&base](const QString& kind, int bytes) {
        QString folder = base.path() + u'/' + kind;
        while (bytes - folder.size() > 201) {
            folder += u'/' + QString(199, u'd');
            QDir().mkpath(folder);
        }
        folder += QString(bytes - folder.size(), u'r');
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    };
    const QString runtime = folderOf(QStringLiteral("run"), length);
    QCOMPARE(QFile::encodeName(runtime).size(), length);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    QTemporaryDir temporary;
    qputenv("TMPDIR",
            (longTemporaryFolder ? folderOf(QStringLiteral("tmp"), length) : temporary.path())
                .toLocal8Bit());

    const QString settings = m_home.path() + QStringLiteral("/long/731k/731k.ini");
    SingleInstance first(settings);
    const SingleInstance::Start started = first.start();
    QVERIFY(started.runs);
    QCOMPARE(started.notes.join(u'\n'), QString());
    // In the runtime folder itself wherever its path fits.
    QCOMPARE(holdsSocket(runtime), length <= 76);
    first.windowShown();
    SingleInstance second(settings);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    std::future<SingleInstance::Found> asked =
        std::async(std::launch::async, [&second] { return second.askRunningToComeForward(); });
    QTRY_VERIFY(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    qputenv("XDG_RUNTIME_DIR", saved);
    qunsetenv("TMPDIR");
    QCOMPARE(asked.get(), SingleInstance::Found::Raised);
    QTRY_COMPARE(raised.count(), 1);
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
