// SPDX-License-Identifier: MIT
// 100,000 mixed frames from scripted presses while the far end stalls and then drains: none lost,
// none interleaved, all in order, and the longest time the event thread was blocked.
#include "BenchPanel.h"
#include "BenchSupport.h"
#include "protocol/FrameDecoder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int stallMs = 2000;

    BenchLine line;
    BenchPanel bench;
    P731k& panel = bench.window;

    // The script: each button with the frames it sends, in turn.
    const QByteArray trailer("$VX-731K");
    const auto frame = [&](const char* bytes, int size) {
        return QByteArray(bytes, size) + trailer;
    };
    struct Step {
        QPushButton* button;
        QList<QByteArray> frames;
    };
    const QList<Step> script{
        {runButton(panel), {frame("\x01\x03", 2)}},
        {holdButton(panel), {frame("\x00\x03", 2)}},
        {generateButton(panel), {frame("\x01\x07", 2)}},
        {regenOnButton(panel), {frame("\x00\x04", 2)}},
        {timeJamButton(panel), {frame("\x01\x05", 2)}},
        {userClearButton(panel), {frame("\x00\x06", 2)}},
        {generatorModeSetButton(panel), {frame("\x03\x00", 2)}},
        {blankButton(panel), {frame("\x0c", 1)}},
        {sendDataButton(panel), {frame("\x03\x00\x0a\x01\x05\x0a\x0b", 7), frame("\x00\x0e", 2)}},
        {unblankButton(panel), {frame("\x0d", 1)}},
    };
    QList<QByteArray> expected;
    qsizetype expectedBytes = 0;

    // The far end takes nothing for a while, then reads everything.
    QByteArray received;
    std::atomic<qsizetype> target = -1;
    std::thread farEnd([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        while (target < 0 || received.size() < target)
            if (!line.readExactly(4096, &received, 200) && target >= 0 && received.size() >= target)
                break;
    });

    // A heartbeat shows how long the event thread was kept from its events.
    QElapsedTimer sinceBeat;
    qint64 longestBlockNs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestBlockNs = std::max(longestBlockNs, sinceBeat.nsecsElapsed());
        sinceBeat.restart();
    });

    int step = 0;
    QTimer presser;
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        for (int i = 0; i < 20 && expected.size() < wanted; ++i, ++step) {
            const Step& s = script.at(step % script.size());
            s.button->click();
            for (const QByteArray& f : s.frames) {
                expected << f;
                expectedBytes += f.size();
            }
        }
        if (expected.size() >= wanted) {
            presser.stop();
            target = expectedBytes;
        }
    });
    // Quit once the far end has everything, or give up after a while.
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (target >= 0 && received.size() >= target)
            QCoreApplication::quit();
    });
    done.start(50);
    QTimer::singleShot(120000, [] { QCoreApplication::quit(); });

    QElapsedTimer wall;
    wall.start();
    sinceBeat.start();
    heartbeat.start();
    presser.start();
    QApplication::exec();
    const double seconds = wall.elapsed() / 1000.0;
    target = 0; // lets the far end stop if it is still waiting
    farEnd.join();

    FrameDecoder decoder;
    QList<DecodedItem> items = decoder.feed(received);
    items += decoder.finish();
    qsizetype invalid = 0, outOfOrder = 0, frames = 0;
    for (const DecodedItem& item : items) {
        if (item.kind == DecodedItem::Kind::Invalid) {
            ++invalid;
            continue;
        }
        if (frames >= expected.size() || item.bytes != expected.at(frames))
            ++outOfOrder;
        ++frames;
    }
    std::printf("back to back: %lld frames pressed (%lld bytes), far end stalled %d ms\n",
                static_cast<long long>(expected.size()), static_cast<long long>(expectedBytes),
                stallMs);
    std::printf("  received %lld frames, lost %lld, out of order %lld, invalid stretches %lld\n",
                static_cast<long long>(frames), static_cast<long long>(expected.size() - frames),
                static_cast<long long>(outOfOrder), static_cast<long long>(invalid));
    std::printf("  longest the event thread was blocked: %.1f ms; all done in %.1f s\n",
                longestBlockNs / 1e6, seconds);
    const bool ok =
        frames == expected.size() && outOfOrder == 0 && invalid == 0 && bench.failures == 0;
    return ok ? 0 : 1;
}
