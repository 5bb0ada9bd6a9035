// SPDX-License-Identifier: MIT
#include "PacedFarEnd.h"

#include <algorithm>
#include <poll.h>
#include <unistd.h>

namespace {

using Steady = std::chrono::steady_clock;

// How often the reader looks, and how many bytes it may take at once after it was held up: a
// UART's receiver does not save up time it had nothing to do, but the reader catches up with a
// delay of its own (a busy machine) of up to about two frames.
constexpr auto tick = std::chrono::milliseconds(1);
constexpr double mostOwedBytes = 32;

} // namespace

const char* PacedFarEnd::open() {
    if (const char* failed = m_terminal.open())
        return failed;
    m_reader = std::thread([this] { run(); });
    return nullptr;
}

PacedFarEnd::~PacedFarEnd() {
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

void PacedFarEnd::pauseFor(std::chrono::milliseconds pause) {
    const std::lock_guard lock(m_mutex);
    m_resumeAt = Steady::now() + pause;
}

bool PacedFarEnd::paused() const {
    const std::lock_guard lock(m_mutex);
    return Steady::now() < m_resumeAt;
}

std::vector<PacedFarEnd::Arrival> PacedFarEnd::arrivals() const {
    const std::lock_guard lock(m_mutex);
    return m_arrivals;
}

std::size_t PacedFarEnd::bytesRead() const {
    const std::lock_guard lock(m_mutex);
    return m_bytes;
}

void PacedFarEnd::clear() {
    const std::lock_guard lock(m_mutex);
    m_arrivals.clear();
    m_bytes = 0;
}

void PacedFarEnd::run() {
    double owed = 0; // bytes the wire has delivered by now and the reader not yet taken
    Steady::time_point last = Steady::now();
    char buffer[64];
    while (!m_stop) {
        std::this_thread::sleep_for(tick);
        const Steady::time_point now = Steady::now();
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        bool resting;
        {
            const std::lock_guard lock(m_mutex);
            resting = now < m_resumeAt;
        }
        if (resting) {
            owed = 0;
            continue;
        }
        owed = std::min(mostOwedBytes, owed + elapsed * bytesPerSecond);
        const auto most = static_cast<std::size_t>(owed);
        if (most == 0)
            continue;
        pollfd fd{m_terminal.master(), POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) {
            // Nothing on the wire: the time it was idle is not owed.
            owed = std::min(owed, 1.0);
            continue;
        }
        const ssize_t n = ::read(m_terminal.master(), buffer, std::min(most, sizeof buffer));
        if (n <= 0)
            continue;
        owed -= double(n);
        const std::lock_guard lock(m_mutex);
        m_arrivals.push_back({Clock::now(), std::string(buffer, std::size_t(n))});
        m_bytes += std::size_t(n);
    }
}
