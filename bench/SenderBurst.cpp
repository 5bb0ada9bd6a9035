// SPDX-License-Identifier: MIT
// A playout system's burst through the panel: vx731k-send - with 3,000 lines of user bits, to a
// far end that reads at the wire's 1920 bytes a second, while RUN is pressed every half second.
// The longest gap of a 1 ms heartbeat on the event thread beside an empty event loop's, each
// press's time from the click to its frame's last byte at the far end, and what the sender and
// the far end got.
#include "BenchPanel.h"
#include "BenchSupport.h"
#include "Heartbeat.h"
#include "instance/SingleInstance.h"
#include "line/LineTiming.h"
#include "panel/SenderService.h"
#include "tests/support/ArrivedFrames.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>

namespace {

// How long, in milliseconds, the empty loop runs for the floor gap; the report shows it as floorMs
// / 1000 seconds.
constexpr int floorMs = 10000;

// A heartbeat alone on a loop with nothing else to do; its longest gap is the baseline that the
// burst's gap is set against.
double longestGapOfAnEmptyLoop() {
    Heartbeat heartbeat;
    heartbeat.start();
    QEventLoop loop;
    QTimer::singleShot(floorMs, &loop, &QEventLoop::quit);
    loop.exec();
    return heartbeat.longestGapMs();
}

// Truncate leaves [Ports] with Com1 as the only line, so "--port Com1" in the sender and the panel
// reaches the far end's pseudo-terminal.
void pointComOneAt(const QString& configHome, const std::string& device) {
    QFile ini(configHome + QStringLiteral("/731k/731k.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the settings file");
    ini.write("[Ports]\nCom1=" + QByteArray::fromStdString(device) + "\n");
}

double msBetween(PacedFarEnd::Clock::time_point from, PacedFarEnd::Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char* argv[]) {
    // This must come before QApplication is built, so the bench runs without a display unless a
    // platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for an argument that is not a number, which runs the burst with no user lines.
    const int lines = argc > 1 ? std::atoi(argv[1]) : 3000;

    // Taken before any of the bench is built, so the floor carries none of its work.
    const double floorGapMs = longestGapOfAnEmptyLoop();

    BenchLine home;
    PacedFarEnd far;
    if (const char* failed = far.open())
        qFatal("%s failed", failed);
    pointComOneAt(home.configHome(), far.devicePath());
    // Set before the instance and the panel are made; QProcess starts the sender with this same
    // environment, so both ends look under the bench's own home.
    qputenv("XDG_RUNTIME_DIR", home.configHome().toLocal8Bit());
    BenchPanel bench;
    SingleInstance instance(home.configHome() + QStringLiteral("/731k/731k.ini"));
    if (!instance.claim())
        qFatal("the panel's socket could not be claimed");
    SenderService service(instance, bench.window.unitLink());
    instance.windowShown();

    QByteArray input;
    for (int i = 0; i < lines; ++i)
        input += QStringLiteral("user %1\n").arg(i, 8, 10, QLatin1Char('0')).toLatin1();

    // Started before the sender, so the longest gap covers the whole burst and the drain that
    // follows.
    Heartbeat heartbeat;
    heartbeat.start();
    QElapsedTimer run;
    run.start();
    QProcess sender;
    sender.start(QString::fromLatin1(BenchPrograms::sender), {"--port", "Com1", "-"});
    if (!sender.waitForStarted())
        qFatal("vx731k-send did not start");
    sender.write(input);
    // Closing the write channel gives the sender end of input after the last line, so it exits and
    // finished ends the loop below.
    sender.closeWriteChannel();

    std::vector<PacedFarEnd::Clock::time_point> pressedAt;
    QTimer presses;
    presses.setInterval(500);
    QObject::connect(&presses, &QTimer::timeout, [&] {
        // The time is taken before the click, so the press's latency includes the click's own
        // handling.
        pressedAt.push_back(PacedFarEnd::Clock::now());
        runButton(bench.window)->click();
    });
    presses.start();
    QEventLoop loop;
    // The loop ends when the sender exits, which can be before its last frames have left the
    // panel.
    QObject::connect(&sender, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    presses.stop();
    const double senderMs = run.elapsed();
    // The last frames reach the far end.
    std::size_t seen = far.bytesRead();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (far.bytesRead() != seen) {
            seen = far.bytesRead();
            quiet.restart();
        }
    }
    const double longestGapMs = heartbeat.longestGapMs();

    const QList<ArrivedFrame> frames = arrivedFrames(far.arrivals());
    int users = 0;
    int invalid = 0;
    std::vector<double> pressToLine;
    // RUN frames are matched to presses in order, the nth RunHold arrival to the nth press; RUN
    // frames beyond the number of presses are not counted.
    for (const ArrivedFrame& frame : frames) {
        if (frame.item.kind == DecodedItem::Kind::Invalid) {
            ++invalid;
        } else if (frame.item.command->code == CommandCode::UserPreset) {
            ++users;
        } else if (frame.item.command->code == CommandCode::RunHold &&
                   pressToLine.size() < pressedAt.size()) {
            pressToLine.push_back(msBetween(pressedAt.at(pressToLine.size()), frame.at));
        }
    }
    // Wire times for a 10-byte RUN frame and a 17-byte user frame, in milliseconds.
    const double runWireMs = LineTiming::wireTimeUs(10) / 1000.0;
    const double userWireMs = LineTiming::wireTimeUs(17) / 1000.0;

    std::printf("sender burst: vx731k-send - with %d user lines through the panel, far end at "
                "%d bytes/s, RUN every 500 ms\n",
                lines, PacedFarEnd::bytesPerSecond);
    std::printf("  sender exit status %d after %.1f s; its frames delivered %d of %d, invalid "
                "stretches %d\n",
                sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1,
                senderMs / 1000, users, lines, invalid);
    std::printf("  longest the event thread was held: %.1f ms (target 50 ms); empty event loop "
                "over %d s: %.1f ms\n",
                longestGapMs, floorMs / 1000, floorGapMs);
    // With no press matched there is nothing to spread, so the run fails here.
    if (pressToLine.empty()) {
        std::printf("  no press reached the line\n");
        return 1;
    }
    const Spread spread = spreadOf(pressToLine);
    std::printf("  press to its frame's last byte at the far end, %zu of %zu presses: median %.1f "
                "ms, p99 %.1f ms, max %.1f ms\n",
                pressToLine.size(), pressedAt.size(), spread.median, spread.p99, spread.max);
    std::printf("  (the RUN frame's own wire time %.1f ms, plus a user frame's %.1f ms for each "
                "ahead of it; target p99 under 2 frames' wire time, about 20 ms)\n",
                runWireMs, userWireMs);
    // The run passes only when every user line arrived, no stretch was invalid, every press
    // reached the far end, the bench saw no failures and the sender exited with 0.
    const bool allThere = users == lines && invalid == 0 && pressToLine.size() == pressedAt.size();
    return bench.failures == 0 && allThere && sender.exitCode() == 0 ? 0 : 1;
}
