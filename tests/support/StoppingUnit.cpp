// SPDX-License-Identifier: MIT
#include "StoppingUnit.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

StoppingUnit::~StoppingUnit() {
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

const char* StoppingUnit::open(std::size_t stopAfter, std::chrono::milliseconds pause) {
    if (const char* failed = m_terminal.open())
        return failed;
    m_reader = std::thread([this, stopAfter, pause] { run(stopAfter, pause); });
    return nullptr;
}

std::string StoppingUnit::arrived() const {
    const std::lock_guard lock(m_mutex);
    return m_arrived;
}

void StoppingUnit::run(std::size_t stopAfter, std::chrono::milliseconds pause) {
    using namespace std::chrono;
    auto start = steady_clock::now();
    std::size_t taken = 0;
    std::size_t before = 0; // read before the pace's latest start
    std::size_t stopAt = stopAfter;
    while (!m_stop) {
        if (taken >= stopAt) {
            if (pause <= milliseconds(0))
                break;
            // The wire's pace starts afresh once the unit reads again.
            m_paused = true;
            const auto resumeAt = steady_clock::now() + pause;
            while (!m_stop && steady_clock::now() < resumeAt)
                std::this_thread::sleep_for(milliseconds(10));
            m_paused = false;
            pause = {};
            start = steady_clock::now();
            before = taken;
            stopAt = static_cast<std::size_t>(-1);
            continue;
        }
        pollfd readable{m_terminal.master(), POLLIN, 0};
        if (::poll(&readable, 1, 0) <= 0) {
            // Nothing is on its way: the wire carries the next byte only once it is written,
            // so a unit that waited has nothing saved up to read ahead of the wire.
            start = steady_clock::now();
            before = taken;
            std::this_thread::sleep_for(milliseconds(1));
            continue;
        }
        // No more than the wire has carried since the start.
        const auto wire =
            before + static_cast<std::size_t>(
                         duration_cast<microseconds>(steady_clock::now() - start).count() *
                         bytesPerSecond / 1'000'000);
        const std::size_t most = std::min(wire, stopAt) - std::min(wire, taken);
        if (most == 0) {
            std::this_thread::sleep_for(milliseconds(1));
            continue;
        }
        char buffer[256];
        const ssize_t count = ::read(m_terminal.master(), buffer, std::min(most, sizeof buffer));
        if (count <= 0)
            continue;
        taken += static_cast<std::size_t>(count);
        const std::lock_guard lock(m_mutex);
        m_arrived.append(buffer, static_cast<std::size_t>(count));
    }
    if (m_stop)
        return;
    m_terminal.hangUp();
    m_hungUp = true;
}
