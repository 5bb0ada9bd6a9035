// SPDX-License-Identifier: MIT
// Start-up time and peak memory of the panel beside a bare Qt window of the same size: each run
// from process start to the first paint, taken in turns.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so each probe inherits this process's environment as it stands at spawn
// time.
extern char** environ;

namespace {

// One probe's time from spawn to its "painted" line, and its peak resident memory in MiB.
struct Run {
    double ms;
    double peakMiB;
};

// Spawns the probe with its mode as the only argument, standard output going into a pipe; the
// clock runs from just before the spawn to the moment the first bytes come back.
Run launch(const QByteArray& probe, const char* mode) {
    int out[2];
    if (pipe(out) != 0)
        qFatal("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child drops its copy of the read end, so only this process holds it.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* args[] = {const_cast<char*>(probe.constData()), const_cast<char*>(mode), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, probe.constData(), &actions, nullptr, args, environ) != 0)
        qFatal("cannot start %s", probe.constData());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char buffer[64] = {};
    // Reading one byte fewer than the zeroed buffer holds leaves a terminating NUL; this blocks
    // until the probe prints.
    const ssize_t n = ::read(out[0], buffer, sizeof buffer - 1);
    const auto painted = std::chrono::steady_clock::now();
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    // wait4 reaps this child and returns its own usage; ru_maxrss is in kilobytes on Linux, so
    // 1024 of them make one MiB.
    wait4(pid, &status, 0, &usage);
    if (n <= 0 || std::strncmp(buffer, "painted", 7) != 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        qFatal("the %s probe did not paint", mode);
    return {std::chrono::duration<double, std::milli>(painted - start).count(),
            usage.ru_maxrss / 1024.0};
}

// Prints min, median and max for the three series, then the panel's median over each bare one:
// medians of 120 and 60 ms give 2.00.
void report(const char* what, const std::vector<double>& panel, const std::vector<double>& bare,
            const std::vector<double>& text, const char* unit) {
    const Spread p = spreadOf(panel);
    const Spread b = spreadOf(bare);
    const Spread t = spreadOf(text);
    std::printf("%s\n", what);
    std::printf("  panel                  min %7.1f  median %7.1f  max %7.1f %s\n", p.min, p.median,
                p.max, unit);
    std::printf("  bare window            min %7.1f  median %7.1f  max %7.1f %s\n", b.min, b.median,
                b.max, unit);
    std::printf("  bare window with text  min %7.1f  median %7.1f  max %7.1f %s\n", t.min, t.median,
                t.max, unit);
    std::printf("  ratio of medians: %.2f x bare window, %.2f x bare window with text\n",
                p.median / b.median, p.median / t.median);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    // Setting the platform after the application exists still works here, because only the spawned
    // probes read it, through environ.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray probe = BenchPrograms::startupProbe;
    BenchLine line;

    const char* const modes[] = {"panel", "bare", "text"};
    std::vector<double> ms[3], mib[3];
    // These first runs are discarded, so the first measured run of each mode does not pay for
    // loading from disk.
    for (const char* mode : modes)
        launch(probe, mode); // warms the disk cache for each
    // Each round runs panel, bare and text in turn, so any drift over the session falls evenly on
    // all three.
    for (int i = 0; i < runs; ++i)
        for (int m = 0; m < 3; ++m) {
            const Run run = launch(probe, modes[m]);
            ms[m].push_back(run.ms);
            mib[m].push_back(run.peakMiB);
        }
    std::printf("%d runs each, in turns\n", runs);
    report("start-up, process start to first paint", ms[0], ms[1], ms[2], "ms");
    report("peak memory (RSS)", mib[0], mib[1], mib[2], "MiB");
    return 0;
}
