// SPDX-License-Identifier: MIT
#pragma once

#include "terminal/PseudoTerminal.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// The unit's end of a pseudo-terminal, read on a thread of its own only as fast as the wire at
// 19200 8N1 takes bytes (1920 a second), counted from when the bytes were written, which stops
// once a number of bytes has arrived: it hangs up, as a unit unplugged in the middle of a run
// (what the terminal held then never arrives), or reads nothing for a while and then goes on,
// as a unit that stops taking bytes.
class StoppingUnit {
public:
    static constexpr int bytesPerSecond = 1920;

    StoppingUnit() = default;
    ~StoppingUnit();
    StoppingUnit(const StoppingUnit&) = delete;
    StoppingUnit& operator=(const StoppingUnit&) = delete;

    // Null on success, else the step of the terminal's open that failed. Reading starts now;
    // after stopAfter bytes it hangs up, or with a pause pauses for so long.
    const char* open(std::size_t stopAfter, std::chrono::milliseconds pause = {});
    const std::string& devicePath() const { return m_terminal.devicePath(); }

    // Whether it has hung up or paused by now.
    bool hungUp() const { return m_hungUp; }
    bool paused() const { return m_paused; }
    // Everything read so far.
    std::string arrived() const;

private:
    void run(std::size_t stopAfter, std::chrono::milliseconds pause);

    PseudoTerminal m_terminal;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hungUp{false};
    std::atomic<bool> m_paused{false};
    mutable std::mutex m_mutex;
    std::string m_arrived;
};
