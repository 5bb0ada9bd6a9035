// SPDX-License-Identifier: MIT
#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace BenchPrograms {
const char* const sender = VX731K_SEND;
const char* const panel = VX731K_PANEL;
const char* const sendFloor = BENCH_SEND_FLOOR;
const char* const sendQtFloor = BENCH_SEND_QT_FLOOR;
const char* const startupProbe = BENCH_STARTUP_PROBE;
} // namespace BenchPrograms

BenchLine::BenchLine() {
    if (const char* failed = m_terminal.open())
        qFatal("%s failed", failed);
    QDir(m_home.path()).mkpath(QStringLiteral("731k"));
    QFile ini(m_home.path() + QStringLiteral("/731k/731k.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings file");
    ini.write("[Ports]\nCom1=" + QByteArray::fromStdString(m_terminal.devicePath()) + "\n");
    qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
}

bool BenchLine::readExactly(qsizetype count, QByteArray* into, int timeoutMs) {
    char buffer[65536];
    qsizetype got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < count) {
        pollfd fd{master(), POLLIN, 0};
        if (poll(&fd, 1, 10) <= 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            continue;
        }
        const ssize_t n =
            ::read(master(), buffer, std::min<qsizetype>(qsizetype(sizeof buffer), count - got));
        if (n <= 0)
            return false;
        if (into)
            into->append(buffer, n);
        got += n;
    }
    return true;
}

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<size_t>(q * (values.size() - 1)))];
    };
    return {values.front(), at(0.5), at(0.99), values.back()};
}
