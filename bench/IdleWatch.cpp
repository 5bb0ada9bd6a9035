// SPDX-License-Identifier: MIT
// What the watch for a port whose device is gone costs: the panel idle for 10 s with its port
// closed, on a serial device that is missing and on a network address that refuses: the CPU time
// the process used, then in a second run the longest gap of a 1 ms heartbeat timer on the event
// thread (the heartbeat's own CPU time would swamp the first figure).
#include "BenchPanel.h"
#include "BenchSupport.h"
#include "Heartbeat.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int idleMs = 10000;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void pointComOneAt(const QString& device) {
    QFile ini(SettingsStore::filePath(QStringLiteral("731k")));
    if (!ini.open(QIODevice::Append))
        qFatal("cannot write the settings file");
    ini.write(QStringLiteral("\n[Ports]\nCom1=%1\n").arg(device).toUtf8());
}

struct Figures {
    double cpu;
    double longestGapMs;
};

// With no device the figures are the floor: the same event loop with no panel in it.
Figures idle(const QString& device, bool withHeartbeat) {
    BenchLine line;
    std::unique_ptr<BenchPanel> panel;
    if (!device.isEmpty()) {
        pointComOneAt(device);
        panel = std::make_unique<BenchPanel>();
    }
    Heartbeat heartbeat;
    const double before = cpuSeconds();
    if (withHeartbeat)
        heartbeat.start();
    QTimer::singleShot(idleMs, [] { QApplication::quit(); });
    QApplication::exec();
    return {cpuSeconds() - before, heartbeat.longestGapMs()};
}

void measure(const char* what, const QString& device) {
    const Figures quiet = idle(device, false);
    const Figures beating = idle(device, true);
    std::printf("%s: %.3f s of CPU in %d s (target 0.2 s); longest event-thread gap %.1f ms "
                "(target 50 ms)\n",
                what, quiet.cpu, idleMs / 1000, beating.longestGapMs);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    measure("floor, no panel", QString());
    measure("a missing serial device", QStringLiteral("/dev/vx731k-missing"));
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen");
    const quint16 port = closed.serverPort();
    closed.close();
    measure("a network address that refuses", QStringLiteral("tcp://127.0.0.1:%1").arg(port));
    return 0;
}
