// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QLocalSocket;
class SingleInstance;
class UnitLink;

// Takes the commands of vx731k-send from the panel's socket and queues their frames on the
// panel's line while it has the sender's device open. Every byte read is outside input: a bad,
// oversized or slow message closes its connection and changes nothing else. A command whose
// sender has stopped waiting for its answer is never written.
class SenderService : public QObject {
    Q_OBJECT

public:
    SenderService(SingleInstance& instance, UnitLink& link, QObject* parent = nullptr);

    // The most senders it serves at once; one beyond is refused with words.
    static int mostSenders();

private:
    void serve(QLocalSocket* socket);
    // A failure shown while another is up waits for none: the sender has it in its own words.
    void report(const QString& description);

    UnitLink& m_link;
    bool m_reporting = false;
    int m_most;
    int m_serving = 0;
};
