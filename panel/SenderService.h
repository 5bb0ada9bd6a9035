// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class P731k;
class QLocalSocket;
class SingleInstance;

// Takes the commands of vx731k-send from the panel's socket and writes their frames through the
// window while the window has the sender's device open. Every byte read is outside input: a bad,
// oversized or slow message closes its connection and changes nothing else.
class SenderService : public QObject {
    Q_OBJECT

public:
    SenderService(SingleInstance& instance, P731k& window, QObject* parent = nullptr);

    // Whether the window's open port reaches the device a sender names.
    static bool sameDevice(const QString& open, const QString& named);

private:
    void serve(QLocalSocket* socket);
    // A failure shown while another is up waits for none: the sender has it in its own words.
    void report(const QString& description);

    P731k& m_window;
    bool m_reporting = false;
};
