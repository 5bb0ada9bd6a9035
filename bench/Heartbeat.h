// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// A 1 ms timer on the event thread: the longest gap between its beats is the longest the thread
// was held by anything else.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_sinceBeat.isValid())
                m_longestGapNs = std::max(m_longestGapNs, m_sinceBeat.nsecsElapsed());
            m_sinceBeat.start();
            ++m_beats;
        });
    }
    void start() { m_timer.start(); }
    double longestGapMs() const { return m_longestGapNs / 1e6; }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceBeat;
    qint64 m_longestGapNs = 0;
    int m_beats = 0;
};
