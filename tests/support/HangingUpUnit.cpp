// SPDX-License-Identifier: MIT
#include "HangingUpUnit.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

HangingUpUnit::~HangingUpUnit() {
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

const char* HangingUpUnit::open(std::size_t hangUpAfter) {
    if (const char* failed = m_terminal.open())
        return failed;
    m_reader = std::thread([this, hangUpAfter] { run(hangUpAfter); });
    return nullptr;
}

std::string HangingUpUnit::arrived() const {
    const std::lock_guard lock(m_mutex);
    return m_arrived;
}

void HangingUpUnit::run(std::size_t hangUpAfter) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    std::size_t taken = 0;
    while (!m_stop && taken < hangUpAfter) {
        // No more than the wire has carried since the start.
        const auto wire = static_cast<std::size_t>(
            duration_cast<microseconds>(steady_clock::now() - start).count() * bytesPerSecond /
            1'000'000);
        const std::size_t most = std::min(wire, hangUpAfter) - std::min(wire, taken);
        pollfd readable{m_terminal.master(), POLLIN, 0};
        if (most == 0 || ::poll(&readable, 1, 5) <= 0) {
            std::this_thread::sleep_for(milliseconds(2));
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
    m_terminal.hangUp();
    m_hungUp = true;
}
