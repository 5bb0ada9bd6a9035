// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <optional>
#include <unistd.h>

// SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl+C, a terminal closed) taken on the event
// thread, so that a program ends by returning from main() and its destructors close the port
// and remove its lock files; ended where it stood, it would leave them for the next opener. The
// handler only writes the signal's number to a pipe, which a notifier reads. One per program.
class EndSignals {
public:
    // taken runs on the event thread for each signal; by default every event loop ends and
    // exec() returns 0 (exit(), not quit(): a window or a box may refuse quit()'s close). Further
    // signals (SIGUSR1) may be given to be taken alike.
    explicit EndSignals(
        std::function<void(int)> taken = [](int) { QCoreApplication::exit(0); },
        std::initializer_list<int> further = {})
        : m_taken(std::move(taken)) {
        if (::pipe2(pipeEnds(), O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier.emplace(pipeEnds()[0], QSocketNotifier::Read);
        QObject::connect(&*m_notifier, &QSocketNotifier::activated, [this] {
            char number = 0;
            while (::read(pipeEnds()[0], &number, 1) == 1) {
                m_anyTaken = true;
                m_taken(number);
            }
        });
        // Without SA_RESTART, a blocking read(2) returns EINTR, so that a program waiting there
        // comes back to its events.
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(number, &action, nullptr);
        for (const int number : further)
            ::sigaction(number, &action, nullptr);
    }

    // Whether a signal came: one taken before exec() (a box's own loop ran it) ends the program
    // all the same, as exit() stops only the loops that run.
    bool anyTaken() const { return m_anyTaken; }

    // The pipe's end that a signal makes readable, for a program blocked outside its event loop
    // to wait on beside its input (poll(2)), and then run its events; a signal that came before
    // such a wait began is taken all the same. -1 (which poll(2) passes over) while none is made.
    static int descriptor() { return pipeEnds()[0]; }

    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    static int* pipeEnds() {
        static int ends[2] = {-1, -1};
        return ends;
    }

    static void onSignal(int number) {
        const char byte = static_cast<char>(number);
        [[maybe_unused]] const ssize_t ignored = ::write(pipeEnds()[1], &byte, 1);
    }

    std::function<void(int)> m_taken;
    std::optional<QSocketNotifier> m_notifier;
    bool m_anyTaken = false;
};
