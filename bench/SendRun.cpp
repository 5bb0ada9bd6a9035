// SPDX-License-Identifier: MIT
// "vx731k-send run" from process start to exit, beside the floor program that opens the same
// pseudo-terminal, sets it up and writes the same ten bytes; in turns, each checked at the far
// end.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double launch(const QByteArray& program, const std::vector<QByteArray>& arguments,
              BenchLine& line) {
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv.data(), environ) != 0)
        qFatal("cannot start %s", program.constData());
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    QByteArray received;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !line.readExactly(10, &received) ||
        received != QByteArray("\x01\x03$VX-731K", 10))
        qFatal("%s did not send RUN", program.constData());
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    const QByteArray sender = BenchPrograms::sender;
    const QByteArray floor = BenchPrograms::sendFloor;
    const QByteArray qtFloor = BenchPrograms::sendQtFloor;
    BenchLine line;
    char name[256] = {};
    if (ttyname_r(line.slave(), name, sizeof name) != 0)
        qFatal("no name for the terminal");

    std::vector<double> sent, floored, qtFloored;
    launch(sender, {"--port", name, "run"}, line); // warms the disk cache
    launch(floor, {name}, line);
    launch(qtFloor, {name}, line);
    for (int i = 0; i < runs; ++i) {
        sent.push_back(launch(sender, {"--port", name, "run"}, line));
        floored.push_back(launch(floor, {name}, line));
        qtFloored.push_back(launch(qtFloor, {name}, line));
    }
    const Spread s = spreadOf(sent);
    const Spread f = spreadOf(floored);
    const Spread q = spreadOf(qtFloored);
    std::printf("vx731k-send run, process start to exit, %d runs each, in turns\n", runs);
    std::printf("  vx731k-send     min %6.2f  median %6.2f  p99 %6.2f ms\n", s.min, s.median,
                s.p99);
    std::printf("  C++ floor       min %6.2f  median %6.2f  p99 %6.2f ms\n", f.min, f.median,
                f.p99);
    std::printf("  Qt floor        min %6.2f  median %6.2f  p99 %6.2f ms\n", q.min, q.median,
                q.p99);
    std::printf("  ratio of medians: %.2f x C++ floor (target 1.5 x), %.2f x Qt floor\n",
                s.median / f.median, s.median / q.median);
    return 0;
}
