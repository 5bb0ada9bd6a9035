// SPDX-License-Identifier: MIT
// Two starts with the same settings file whose steps interleave: exactly one runs, and the other
// reaches it. Without XDG_RUNTIME_DIR the socket goes in a folder only the user can enter: a
// folder of that name that others may enter, or that is not the user's, is not used, and a later
// start still finds the panel, in a folder of the user's own beside it.
#include "instance/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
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

enum class Before { Nothing, OpenFolder, StrangersFolder, StrangersOpenFolder, LinkToOwnFolder };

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
    // Made first by another user, with mode 0777, as a squatter does.
    QTest::newRow("another user's, open to all") << Before::StrangersOpenFolder << false;
    QTest::newRow("a link to a folder of the user's") << Before::LinkToOwnFolder << false;
}

void SingleInstanceTest::socketFolder() {
    QFETCH(Before, before);
    QFETCH(bool, used);
    QTemporaryDir temporary;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    // Before any check can end the row.
    const auto restore = qScopeGuard([&runtime] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qunsetenv("TMPDIR");
    });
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
    case Before::StrangersOpenFolder: {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        const mode_t mode = before == Before::StrangersFolder ? 0700 : 0777;
        QCOMPARE(::mkdir(native.constData(), mode), 0);
        QCOMPARE(::chmod(native.constData(), mode), 0);
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0); // nobody
        break;
    }
    case Before::LinkToOwnFolder:
        QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("own")));
        QVERIFY(QFile::setPermissions(temporary.path() + QStringLiteral("/own"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(temporary.path() + QStringLiteral("/own"), folder));
        break;
    }

    const QString settings = m_home.path() + QStringLiteral("/folder/731k/731k.ini");
    SingleInstance instance(settings);
    const SingleInstance::Start start = instance.start();
    QVERIFY(start.runs);
    QCOMPARE(start.notes.join(u'\n'), QString());
    instance.windowShown();
    // A later start finds the panel, wherever it listens.
    SingleInstance later(settings);
    QSignalSpy raised(&instance, &SingleInstance::raiseRequested);
    std::future<SingleInstance::Found> asked =
        std::async(std::launch::async, [&later] { return later.askRunningToComeForward(); });
    QTRY_VERIFY(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    QCOMPARE(asked.get(), SingleInstance::Found::Raised);
    QTRY_COMPARE(raised.count(), 1);
    // The folder it listens in is the user's own, mode 0700, and no link.
    const QStringList own =
        QDir(temporary.path())
            .entryList({QStringLiteral("vx731k-panel-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList listening;
    for (const QString& name : own) {
        const QString path = temporary.path() + u'/' + name;
        struct stat info {};
        if (holdsSocket(path) && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
            S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700)
            listening << path;
    }
    QCOMPARE(listening.size(), 1);
    QCOMPARE(listening.first() == folder, used);
    if (!used)
        QVERIFY2(listening.first().startsWith(folder + u'-'), qPrintable(listening.first()));
    QVERIFY(!holdsSocket(temporary.path() + QStringLiteral("/own")));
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
