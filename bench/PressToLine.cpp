// SPDX-License-Identifier: MIT
// From a programmatic press of RUN or SEND DATA to the last byte at the far end of the line,
// beside the same bytes written straight to the terminal with one write().
#include "BenchPanel.h"
#include "BenchSupport.h"
#include "line/LineTiming.h"

#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char* what, int bytes, const std::vector<double>& press,
            const std::vector<double>& floor) {
    const Spread p = spreadOf(press);
    const Spread f = spreadOf(floor);
    const double wireUs =
        bytes * double(LineTiming::bitsPerByte) / double(LineTiming::baudRate) * 1e6;
    std::printf("%s (%d bytes, %zu presses)\n", what, bytes, press.size());
    std::printf("  press to line   median %8.1f us   p99 %8.1f us\n", p.median, p.p99);
    std::printf("  write() floor   median %8.1f us   p99 %8.1f us\n", f.median, f.p99);
    std::printf("  added by panel  median %8.1f us   p99 %8.1f us   ratio %.2f x floor\n",
                p.median - f.median, p.p99 - f.p99, p.median / f.median);
    std::printf("  wire time at 19200 8N1: %.2f ms; added median is %.3f %% of it\n", wireUs / 1000,
                100 * (p.median - f.median) / wireUs);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::atoi(argv[1]) : 10000;

    BenchLine line;
    BenchPanel bench;
    P731k& panel = bench.window;

    const auto measure = [&](QPushButton* button, const QByteArray& bytes, const char* what) {
        std::vector<double> press, floor;
        press.reserve(presses);
        floor.reserve(presses);
        for (int i = 0; i < presses; ++i) {
            // Side by side, so that a noisy moment hits both alike.
            auto start = Clock::now();
            button->click();
            if (!line.readExactly(bytes.size()))
                qFatal("the press did not reach the line");
            press.push_back(microseconds(Clock::now() - start));

            start = Clock::now();
            if (::write(line.slave(), bytes.constData(), bytes.size()) != bytes.size())
                qFatal("write failed");
            if (!line.readExactly(bytes.size()))
                qFatal("the write did not reach the line");
            floor.push_back(microseconds(Clock::now() - start));
        }
        report(what, int(bytes.size()), press, floor);
    };

    const QByteArray trailer("$VX-731K");
    measure(runButton(panel), QByteArray("\x01\x03", 2) + trailer, "RUN");
    measure(sendDataButton(panel),
            QByteArray("\x03\x00\x0a\x01\x05\x0a\x0b", 7) + trailer + QByteArray("\x00\x0e", 2) +
                trailer,
            "SEND DATA");
    if (bench.failures) {
        std::fprintf(stderr, "%d presses failed\n", bench.failures);
        return 1;
    }
    return 0;
}
