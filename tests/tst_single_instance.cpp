// SPDX-License-Identifier: MIT
// Two starts with the same settings file whose steps interleave: exactly one runs, and the other
// reaches it.
#include "platform/SingleInstance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bothLookThenBothClaim();

private:
    QTemporaryDir m_home;
};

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

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
