// SPDX-License-Identifier: MIT
// "vx731k-send -": from a line written to the sender's standard input to the frame's last byte at
// the far end of a pseudo-terminal, through the sender's own open and through a running panel,
// each beside the raw write() floor measured in turns with it.
#include "BenchSupport.h"
#include "instance/PanelSocket.h"
#include "line/LineTiming.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

const QByteArray runFrame("\x01\x03$VX-731K", 10);

pid_t spawnWithInput(const QByteArray& program, const std::vector<QByteArray>& arguments,
                     int* input) {
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (input && ::pipe(pipeEnds) != 0)
        qFatal("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    }
    // The answers are not read: a thousand of them fit the pipe of /dev/null.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ) != 0)
        qFatal("cannot start %s", program.constData());
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
        ::close(pipeEnds[0]);
        *input = pipeEnds[1];
    }
    return pid;
}

double microsecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

struct Figures {
    std::vector<double> stream, floor;
};

// Lines of "run" into a running sender, each timed to its frame's last byte, in turns with the
// floor's write(). Each line comes once the wire has taken the frame before it: the line is
// paced as the unit's wire is, which the pseudo-terminal is not, and a line while a frame is still
// on the wire waits for it on a real line as well.
Figures measure(int input, BenchLine& line, int lines) {
    Figures figures;
    const auto wireFree = std::chrono::microseconds(LineTiming::wireTimeUs(runFrame.size()) + 1000);
    for (int i = -20; i < lines; ++i) { // the first ones warm up
        std::this_thread::sleep_for(wireFree);
        QByteArray received;
        auto start = std::chrono::steady_clock::now();
        if (::write(input, "run\n", 4) != 4 || !line.readExactly(10, &received) ||
            received != runFrame)
            qFatal("the sender did not send RUN");
        const double streamed = microsecondsSince(start);
        received.clear();
        start = std::chrono::steady_clock::now();
        if (::write(line.slave(), runFrame.constData(), 10) != 10 ||
            !line.readExactly(10, &received))
            qFatal("the floor's write failed");
        const double floored = microsecondsSince(start);
        if (i >= 0) {
            figures.stream.push_back(streamed);
            figures.floor.push_back(floored);
        }
    }
    return figures;
}

void print(const char* way, const Figures& figures) {
    const Spread s = spreadOf(figures.stream);
    const Spread f = spreadOf(figures.floor);
    std::printf("  %-22s median %8.1f us   p99 %8.1f us\n", way, s.median, s.p99);
    std::printf("  %-22s median %8.1f us   p99 %8.1f us\n", "write() floor", f.median, f.p99);
    std::printf("  %-22s p99 %.3f ms against the 0.5 ms target\n", "", s.p99 / 1000);
}

void finish(pid_t pid, int input) {
    ::close(input);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the sender did not end well");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000;
    const QByteArray sender = BenchPrograms::sender;
    const QByteArray panel = BenchPrograms::panel;
    BenchLine line;
    qputenv("XDG_RUNTIME_DIR", line.configHome().toLocal8Bit());
    std::printf("vx731k-send -, a line on standard input to the frame's last byte, %d lines\n",
                lines);

    int input = -1;
    pid_t pid = spawnWithInput(sender, {"--direct", "--port", "Com1", "-"}, &input);
    print("its own open", measure(input, line, lines));
    finish(pid, input);

    const pid_t panelPid = spawnWithInput(panel, {"-platform", "offscreen"}, nullptr);
    QString problem;
    const QString socket =
        PanelSocket::serverName(line.configHome() + QStringLiteral("/731k/731k.ini"), problem);
    for (int tries = 0; !QFileInfo::exists(socket); ++tries) {
        if (tries > 200)
            qFatal("the panel did not start");
        QThread::msleep(50);
    }
    QThread::msleep(500); // the port opened by the load sequence
    pid = spawnWithInput(sender, {"--port", "Com1", "-"}, &input);
    print("through the panel", measure(input, line, lines));
    finish(pid, input);
    ::kill(panelPid, SIGTERM);
    waitpid(panelPid, nullptr, 0);
    return 0;
}
