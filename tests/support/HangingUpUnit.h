// SPDX-License-Identifier: MIT
#pragma once

#include "terminal/PseudoTerminal.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// The unit's end of a pseudo-terminal, read on a thread of its own only as fast as the wire at
// 19200 8N1 takes bytes (1920 a second), which hangs up once a number of bytes has arrived, as a
// unit unplugged in the middle of a run: what the terminal held then never arrives.
class HangingUpUnit {
public:
    static constexpr int bytesPerSecond = 1920;

    HangingUpUnit() = default;
    ~HangingUpUnit();
    HangingUpUnit(const HangingUpUnit&) = delete;
    HangingUpUnit& operator=(const HangingUpUnit&) = delete;

    // Null on success, else the step of the terminal's open that failed. Reading starts now.
    const char* open(std::size_t hangUpAfter);
    const std::string& devicePath() const { return m_terminal.devicePath(); }

    // Everything that arrived before the hang-up, once it has come; false while it has not.
    bool hungUp() const { return m_hungUp; }
    std::string arrived() const;

private:
    void run(std::size_t hangUpAfter);

    PseudoTerminal m_terminal;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hungUp{false};
    mutable std::mutex m_mutex;
    std::string m_arrived;
};
