// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

// Tells when an open serial device hangs up: its USB adapter unplugged, or the far end of a
// pseudo-terminal closed. The descriptor is looked at a few times a second while the port is
// open, so a loss is told though nothing is written or read then.
class HangUpWatch : public QObject {
    Q_OBJECT

public:
    // What a hung-up device says about itself, for the failure's text.
    static const QString reason;

    // Whether the device behind the open descriptor has hung up; false for -1.
    static bool hasHungUp(qintptr descriptor);

    explicit HangUpWatch(QObject* parent = nullptr);

    // Watches the descriptor until stop(); hungUp is emitted once.
    void watch(qintptr descriptor);
    void stop();
    // Looks now as well, between the timer's looks.
    void look();

signals:
    void hungUp();

private:
    QTimer m_timer;
    qintptr m_descriptor = -1;
};
