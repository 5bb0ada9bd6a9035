// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class PanelListener;
class QLocalSocket;
class QLockFile;

// One running panel per settings file: a lock beside the file lets one start run, and a later
// start asks the running one, over a socket only this user can enter, to come to the front.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket's name comes from the settings file's path, so another XDG_CONFIG_HOME is
    // another panel.
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // What asking for a running panel found.
    enum class Found {
        Nobody,          // nothing listens
        Raised,          // the running panel came to the front
        RaisedWhenShown, // the running panel is still loading and comes forward once shown
        Stranger,        // another user's program listens; it was sent nothing
        Silent,          // a program of this user listens but gave no answer
    };
    Found askRunningToComeForward();
    // Takes the lock and answers later starts; false while another start holds the lock.
    bool claim();

    struct Start {
        bool runs = false;
        int exitStatus = 0;
        QStringList notes; // for the operator, one line each
    };
    // Asks and claims in turn until this start either runs or has reached the running panel; a
    // lock holder that cannot be reached for a few seconds ends it.
    Start start();

    // Why senders and later starts cannot reach this panel, once it runs; empty while they can.
    const QString& unreachable() const { return m_unreachable; }

    // The window is loaded and shown: a request held until now is passed on, later ones at once.
    void windowShown();

signals:
    void raiseRequested();
    // A client whose first byte is no raise request; the socket, still the server's child, is
    // the receiver's to read and answer from now on.
    void otherRequest(QLocalSocket* socket);
    // The socket stopped taking connections for good; unreachable() says why.
    void serviceStopped(const QString& why);

private:
    void answer(QLocalSocket* socket);
    void listen();
    void cannotListen(const QString& why);
    QString runningPanel() const;
    QString strangersSocket() const;

    QString m_settingsFile;
    QString m_serverName;    // empty when there is no folder fit for it
    QString m_socketProblem; // why not
    std::unique_ptr<QLockFile> m_lock;
    PanelListener* m_listener = nullptr;
    QString m_unreachable;
    std::optional<uint> m_strangerUser; // where the system names it
    bool m_strangerFound = false;
    bool m_shown = false;
    bool m_raiseHeld = false;
    QStringList m_notes;
};
