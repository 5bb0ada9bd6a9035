// SPDX-License-Identifier: MIT
#include "SingleInstance.h"

#include "PanelListener.h"
#include "PanelSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>
#include <optional>

namespace {

constexpr int answerWaitMs = 2000;
// How long a start waits for one that holds the lock to answer: it listens a moment after
// taking the lock.
constexpr int claimWaitMs = 5000;
constexpr int claimRetryMs = 50;
const QByteArray raiseRequest = "raise\n";
const QByteArray raisedAnswer = "raised\n";
const QByteArray heldAnswer = "held\n";

} // namespace

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent)
    : QObject(parent), m_settingsFile(QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath())),
      // Not the settings store's own lock, which each save takes for a moment.
      m_lock(std::make_unique<QLockFile>(m_settingsFile + QStringLiteral(".panel.lock"))) {
    // Held for the whole run: only a lock whose program has ended is stale.
    m_lock->setStaleLockTime(0);
    m_serverName = PanelSocket::serverName(m_settingsFile, m_socketProblem);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Found SingleInstance::askRunningToComeForward() {
    if (m_serverName.isEmpty())
        return Found::Nobody;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(answerWaitMs))
        return Found::Nobody;
    // Whoever can listen here and is not this user is no panel of this user's.
    if (const std::optional<uint> user = PanelSocket::peerUser(socket.socketDescriptor());
        !PanelSocket::ownUser(user)) {
        m_strangerFound = true;
        m_strangerUser = user;
        return Found::Stranger;
    }
    socket.write(raiseRequest);
    if (!socket.waitForBytesWritten(answerWaitMs))
        return Found::Silent;
    QByteArray reply;
    const QDeadlineTimer deadline(answerWaitMs);
    // An answer is one short line; nothing beyond the longest is taken.
    while (reply.size() < raisedAnswer.size() && !reply.endsWith('\n') &&
           (socket.bytesAvailable() > 0 ||
            socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))))
        reply += socket.read(raisedAnswer.size() - reply.size());
    if (reply == raisedAnswer)
        return Found::Raised;
    if (reply == heldAnswer)
        return Found::RaisedWhenShown;
    return Found::Silent;
}

bool SingleInstance::claim() {
    QDir().mkpath(QFileInfo(m_settingsFile).absolutePath());
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        m_notes << QStringLiteral("cannot make the lock ") + m_lock->fileName() +
                       QStringLiteral(", so another start with these settings is not kept from "
                                      "running beside this one");
    }
    if (m_strangerFound)
        m_notes << strangersSocket() +
                       QStringLiteral(", not to this user: no panel to defer to, so this start "
                                      "runs as its own panel");
    listen();
    return true;
}

void SingleInstance::listen() {
    if (m_serverName.isEmpty()) {
        cannotListen(m_socketProblem);
        return;
    }
    // With the lock held, no panel of this user's listens here. A name that answers is another
    // program's and stays: listening would put this socket in its place. One left behind by a
    // panel that ended is replaced.
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(answerWaitMs)) {
        cannotListen(m_serverName + QStringLiteral(" is another program's"));
        return;
    }
    m_listener = new PanelListener(this);
    connect(m_listener, &PanelListener::accepted, this, [this](QLocalSocket* socket) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that says nothing is not kept.
        auto* silence = new QTimer(socket);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, &QLocalSocket::abort);
        silence->start(answerWaitMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, silence] {
            silence->stop();
            answer(socket);
        });
    });
    connect(m_listener, &PanelListener::stopped, this, [this](int error) {
        m_unreachable = m_serverName + QStringLiteral(" takes no socket any more (") +
                        qt_error_string(error) + u')';
        emit serviceStopped(m_unreachable);
    });
    if (const int error = m_listener->listen(m_serverName); error != 0)
        cannotListen(m_serverName + QStringLiteral(" takes no socket (") + qt_error_string(error) +
                     u')');
}

void SingleInstance::cannotListen(const QString& why) {
    m_unreachable = why;
    m_notes << QStringLiteral("later starts with these settings cannot reach this panel: ") + why;
}

void SingleInstance::answer(QLocalSocket* socket) {
    // Anything but the raise request is another reader's, which takes the socket from here on.
    if (socket->peek(1) != raiseRequest.first(1) &&
        isSignalConnected(QMetaMethod::fromSignal(&SingleInstance::otherRequest))) {
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        emit otherRequest(socket);
        return;
    }
    // Nothing is taken from the socket but the one request it may carry.
    if (socket->read(raiseRequest.size()) == raiseRequest) {
        // A window still loading behind a box is not raised half-made: the request waits.
        socket->write(m_shown ? raisedAnswer : heldAnswer);
        if (m_shown)
            emit raiseRequested();
        else
            m_raiseHeld = true;
    }
    socket->disconnectFromServer();
}

void SingleInstance::windowShown() {
    m_shown = true;
    if (m_raiseHeld) {
        m_raiseHeld = false;
        emit raiseRequested();
    }
}

QString SingleInstance::strangersSocket() const {
    return m_serverName + QStringLiteral(" belongs to ") +
           (m_strangerUser ? QStringLiteral("user ") + QString::number(*m_strangerUser)
                           : QStringLiteral("a user the system does not name"));
}

QString SingleInstance::runningPanel() const {
    qint64 pid = 0;
    QString host;
    QString application;
    const QString process = m_lock->getLockInfo(&pid, &host, &application)
                                ? QStringLiteral(" (process ") + QString::number(pid) + u')'
                                : QString();
    return QStringLiteral("the panel already running with ") + m_settingsFile + process;
}

SingleInstance::Start SingleInstance::start() {
    const QDeadlineTimer deadline(claimWaitMs);
    for (;;) {
        switch (askRunningToComeForward()) {
        case Found::Raised:
            return {false, 0, {runningPanel() + QStringLiteral(" was brought to the front")}};
        case Found::RaisedWhenShown:
            return {false,
                    0,
                    {runningPanel() + QStringLiteral(" is still loading; its window comes to "
                                                     "the front once it is shown")}};
        case Found::Nobody:
        case Found::Stranger:
        case Found::Silent:
            break;
        }
        if (claim())
            return {true, 0, m_notes};
        if (deadline.hasExpired()) {
            const QString why = m_strangerFound
                                    ? QStringLiteral(" cannot be reached: ") + strangersSocket()
                                    : QStringLiteral(" does not answer");
            return {false,
                    1,
                    {runningPanel() + why + QStringLiteral("; this start ends without a window")}};
        }
        QThread::msleep(claimRetryMs);
    }
}
