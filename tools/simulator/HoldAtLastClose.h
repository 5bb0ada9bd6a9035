// SPDX-License-Identifier: MIT
#pragma once

#include <QSocketNotifier>
#include <QString>
#include <optional>

// Ends the exclusive hold (TIOCEXCL) on the pseudo-terminal's other side once its last opener
// other than the simulator has closed it, as a real serial device's hold ends at its last close.
// A pseudo-terminal keeps it while its master lives, so an opener killed while holding it would
// keep every later opener but root off the line. The kernel tells each open and each final close
// of the device's node (inotify), also at a killed process's exit; an open that fails tells none.
class HoldAtLastClose {
public:
    HoldAtLastClose() = default;
    ~HoldAtLastClose();
    HoldAtLastClose(const HoldAtLastClose&) = delete;
    HoldAtLastClose& operator=(const HoldAtLastClose&) = delete;

    // own: the simulator's descriptor of the other side, opened before any other opener could
    // set the hold; the hold is the other side's own, which only such a descriptor may end
    // (TIOCNXCL on the master ends the master's). Empty on success, else why it failed.
    QString watch(const QString& path, int own);

private:
    void takeEvents();

    int m_events = -1;
    int m_own = -1;
    // Opens less final closes seen since the watch began.
    long m_openers = 0;
    std::optional<QSocketNotifier> m_notifier;
};
