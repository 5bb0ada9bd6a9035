// SPDX-License-Identifier: MIT
#include "PacedPanelTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTest>

QStringList userLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("user %1").arg(i, 8, 10, QLatin1Char('0'));
    return lines;
}

QByteArray asInput(const QStringList& lines) {
    return (lines.join(u'\n') + u'\n').toUtf8();
}

bool isCommand(const ArrivedFrame& frame, CommandCode code) {
    return frame.item.kind == DecodedItem::Kind::Frame && frame.item.command->code == code;
}

void PacedPanelTest::startPanel() {
    m_far = std::make_unique<PacedFarEnd>();
    if (const char* failed = m_far->open())
        QFAIL(failed);
    m_fixture = std::make_unique<PanelFixture>();
    m_fixture->mapPort(farPort, QString::fromStdString(m_far->devicePath()));
    m_fixture->writeStartup(QStringLiteral("Zelcomm=%1\n").arg(farPort));
    // The socket's folder is the fixture's own.
    qputenv("XDG_RUNTIME_DIR", QFileInfo(m_fixture->settingsPath()).absolutePath().toLocal8Bit());
    m_fixture->start();
    QCOMPARE(m_fixture->panel().unitLink().openDevice(),
             QString::fromStdString(m_far->devicePath()));
    m_instance = std::make_unique<SingleInstance>(m_fixture->settingsPath());
    QVERIFY(m_instance->claim());
    m_service = std::make_unique<SenderService>(*m_instance, m_fixture->panel().unitLink());
    m_instance->windowShown();
}

void PacedPanelTest::stopPanel() {
    m_service.reset();
    m_instance.reset();
    m_fixture.reset();
    m_far.reset();
}

void PacedPanelTest::serve(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool PacedPanelTest::waitForExit(QProcess& sender, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (sender.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return sender.state() == QProcess::NotRunning;
}

QList<ArrivedFrame> PacedPanelTest::framesOnceQuiet(int quietMs, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    std::size_t seen = m_far->bytesRead();
    QDeadlineTimer quiet(quietMs);
    // A paused far end is not yet quiet.
    while (!deadline.hasExpired() && (!quiet.hasExpired() || m_far->paused())) {
        serve(20);
        if (const std::size_t now = m_far->bytesRead(); now != seen) {
            seen = now;
            quiet.setRemainingTime(quietMs);
        }
    }
    return arrivedFrames(m_far->arrivals());
}
