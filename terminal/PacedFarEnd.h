// SPDX-License-Identifier: MIT
#pragma once

#include "PseudoTerminal.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The unit's end of a pseudo-terminal, read on a thread of its own only as fast as a UART at the
// unit's 19200 8N1 takes bytes off the wire: 1920 bytes a second. What is not read yet stays in
// the terminal, so a writer that runs ahead of the wire finds the terminal full, as it would a
// real line. Reading may pause, as a unit that stops taking bytes; every read is kept with the
// moment it was made.
class PacedFarEnd {
public:
    using Clock = std::chrono::system_clock;

    struct Arrival {
        Clock::time_point at; // when the read that took these bytes returned
        std::string bytes;
    };

    static constexpr int bytesPerSecond = 1920;

    // Null on success, else the step of the terminal's open that failed.
    const char* open();
    PacedFarEnd() = default;
    ~PacedFarEnd();
    PacedFarEnd(const PacedFarEnd&) = delete;
    PacedFarEnd& operator=(const PacedFarEnd&) = delete;

    const std::string& devicePath() const { return m_terminal.devicePath(); }
    // Reads nothing for this long from now, then at the line's pace again.
    void pauseFor(std::chrono::milliseconds pause);
    bool paused() const;

    // Everything read so far, in order.
    std::vector<Arrival> arrivals() const;
    std::size_t bytesRead() const;
    // Forgets what was read so far.
    void clear();

private:
    void run();

    PseudoTerminal m_terminal;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
    std::size_t m_bytes = 0;
    std::chrono::steady_clock::time_point m_resumeAt;
};
