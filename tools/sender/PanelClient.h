// SPDX-License-Identifier: MIT
#pragma once

#include "sending/PanelMessage.h"

#include <QLocalSocket>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>

// vx731k-send's end of a running panel's socket: asks whether the panel has the sender's device
// open, then hands it one command at a time and waits for its answer.
class PanelClient {
public:
    // How long a panel may take over an answer before it counts as gone; a command tells the
    // panel so, and the panel takes none whose time is up.
    static constexpr int answerWaitMs = 2000;

    enum class Reach {
        Absent,   // no panel for this settings file
        Stranger, // another user's program listens where the panel would (stranger() names it)
        Silent,   // a panel that did not answer in time
        Declined, // a panel with another port open, or none
        Withheld, // a panel that keeps every sender off the device (withheld() says why)
        Accepted, // the panel has the device open and takes the commands
    };
    Reach reach(const QString& settingsFile, const QString& device);
    // Why a panel of the settings file cannot be reached at all, where its socket has no place or
    // it closed the connection unanswered (for the sender to tell); empty otherwise.
    const QString& unreachable() const { return m_unreachable; }
    // For Withheld: the panel's words.
    const QString& withheld() const { return m_withheld; }
    // For Stranger: the socket, and its user where the system names one.
    const QString& strangersSocket() const { return m_strangersSocket; }
    const std::optional<uint>& stranger() const { return m_stranger; }

    struct Answer {
        bool sent = false;
        bool lost = false;    // the panel is gone: nothing more goes through it
        QString reason;       // why not, when not sent
        qint64 secondMs = -1; // the second its frame lands at, for a command that names one
        // After a failed drain: the bytes handed on not known to have left. Once the panel is
        // lost: those its latest word of a drain counted, or every byte when none did.
        qint64 notLeft = 0;
    };
    Answer send(const QStringList& words);
    // Asks the panel whether everything handed to it has left; a panel that drains says so
    // while it does, and is waited for as long as it does.
    Answer drain();

private:
    // The panel's next message within the wait; nothing, with m_lost set, when it is gone.
    std::optional<PanelMessage::Message> receive(int waitMs);
    Answer answerTo(const QByteArray& request);

    QLocalSocket m_socket;
    PanelMessageReader m_reader;
    QString m_lost;
    qint64 m_notLeft = std::numeric_limits<qint64>::max();
    QString m_unreachable;
    QString m_withheld;
    QString m_strangersSocket;
    std::optional<uint> m_stranger;
};
