// SPDX-License-Identifier: MIT
#include "SenderService.h"

#include "PanelWords.h"
#include "UnitLink.h"
#include "instance/SingleInstance.h"
#include "line/PeerHangUp.h"
#include "ports/StartupSettings.h"
#include "protocol/CommandSet.h"
#include "sending/OneCommand.h"
#include "sending/PanelMessage.h"
#include "sending/SenderWords.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <sys/resource.h>
#include <utility>

namespace {

using PanelMessage::Kind;

// A message begun must be whole within this time.
constexpr int wholeWithinMs = 2000;
// A drain under way tells its sender so this often, well within the sender's wait for a word.
constexpr int progressEveryMs = 500;

// A sender that gave up on its answer hangs up; a command of its still in the socket must not be
// written.
bool senderHungUp(const QLocalSocket& socket) {
    return peerHasHungUp(socket.socketDescriptor());
}

bool passed(qint64 deadlineNs) {
    return QDeadlineTimer::current().deadlineNSecs() >= deadlineNs;
}

// One sender's connection; it lives as long as its socket. Its messages are taken one at a
// time: the next waits until the panel's line has answered this one.
class Connection : public QObject {
public:
    Connection(QLocalSocket* socket, UnitLink& link, std::function<void(const QString&)> report)
        : QObject(socket), m_socket(socket), m_link(&link), m_owner(link.newOwner()),
          m_report(std::move(report)) {
        m_slow.setSingleShot(true);
        m_slow.setInterval(wholeWithinMs);
        connect(&m_slow, &QTimer::timeout, socket, &QLocalSocket::abort);
        m_progress.setInterval(progressEveryMs);
        // Each word of progress counts the sender's bytes not yet known to have left, so that a
        // sender that loses the panel meanwhile knows which of its commands did.
        connect(&m_progress, &QTimer::timeout, this, [this] {
            if (m_link)
                answer(*PanelMessage::encode(
                    Kind::Progress, PanelMessage::progressBody(m_link->bytesNotLeft(m_owner))));
        });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { m_retry(); });
        connect(socket, &QLocalSocket::readyRead, this, &Connection::readMessages);
        // A sender that hung up while its drain ran has told its user that the frames still
        // queued were not sent: none of them reaches the unit later. Frames it was told were
        // queued, with no drain asked for, still go.
        connect(socket, &QLocalSocket::disconnected, this, [this] {
            if (m_link && m_state == State::Draining)
                m_link->forget(m_owner);
        });
        // Its first bytes have come already.
        m_slow.start();
        readMessages();
    }
    ~Connection() override {
        if (m_link && m_state == State::Draining)
            m_link->forget(m_owner);
    }

private:
    // Where the connection is between its messages.
    enum class State {
        Taking,       // the next message may come
        Answering,    // a message's step waits for the line or runs
        WaitsForLine, // a command waits for room in the queue or for the port
        Draining,     // a drain waits for the sender's frames to leave, telling progress
    };

    void become(State state) {
        m_state = state;
        if (state == State::Draining)
            m_progress.start();
        else
            m_progress.stop();
    }

    void readMessages() {
        while (m_state == State::Taking && m_socket->state() == QLocalSocket::ConnectedState) {
            if (m_socket->bytesAvailable() <= 0)
                return;
            if (!m_reader.partway())
                m_slow.start();
            m_reader.take(m_socket->read(m_reader.wanted()));
            if (m_reader.faulty()) {
                m_socket->abort();
                return;
            }
            if (std::optional<PanelMessage::Message> message = m_reader.next()) {
                m_slow.stop();
                if (!take(*message)) {
                    m_socket->abort();
                    return;
                }
            }
        }
    }

    // False for a message that has no place here.
    bool take(const PanelMessage::Message& message) {
        if (message.kind == Kind::Hello && m_device.isEmpty()) {
            const std::optional<QString> device = PanelMessage::textOf(message.body);
            if (!device || device->isEmpty())
                return false;
            onTheLine([this, device = *device] { hello(device); });
            return true;
        }
        if (message.kind == Kind::Command && !m_device.isEmpty()) {
            const std::optional<PanelMessage::Command> command =
                PanelMessage::commandOf(message.body);
            if (!command)
                return false;
            OneCommand parsed =
                parseOneCommand(command->words, StartupSettings::readChoice, TimeNow::Taken);
            if (parsed.frames.isEmpty()) {
                answer(PanelMessage::encodeText(Kind::Refused, parsed.error));
                return true;
            }
            onTheLine([this, words = command->words, deadline = command->deadlineNs,
                       frames = std::move(parsed.frames)] { queue(words, deadline, frames); });
            return true;
        }
        if (message.kind == Kind::Drain && !m_device.isEmpty() && message.body.isEmpty()) {
            onTheLine([this] { drain(); });
            return true;
        }
        return false;
    }

    // Runs the step once the line is free, and takes no other message before it has answered.
    void onTheLine(std::function<void()> step) {
        become(State::Answering);
        const QPointer<Connection> alive(this);
        m_link->whenFree([alive, step = std::move(step)] {
            if (alive)
                step();
        });
    }

    // The step has answered: the next message may come.
    void answered() {
        become(State::Taking);
        QMetaObject::invokeMethod(this, &Connection::readMessages, Qt::QueuedConnection);
    }

    void hello(const QString& device) {
        // A port the panel brings back, or holds where the watch followed its device, is its own
        // still: no sender opens what its name reaches alongside.
        if (m_link->hasOpen(device) || m_link->hasFollowed(device) || m_link->bringsBack(device)) {
            m_device = device;
            m_choice = m_link->choice();
            answer(*PanelMessage::encode(Kind::Accepted));
        } else if (const QString keptOff = m_link->keepsOff(device); !keptOff.isEmpty()) {
            answer(PanelMessage::encodeText(Kind::Withheld, keptOff));
        } else {
            const QString open = m_link->openDevice();
            answer(PanelMessage::encodeText(
                Kind::Declined, open.isEmpty()
                                    ? QStringLiteral("the panel has no port open")
                                    : QStringLiteral("the panel has ") + m_link->portLabel() +
                                          QStringLiteral(" open")));
        }
        answered();
    }

    // What becomes of a command now.
    enum class Step {
        TellLoss,      // the line went with frames of the sender's queued
        HangUp,        // its sender no longer waits for the answer
        Fail,          // it does not go, and its sender and the operator hear why
        TellMoved,     // the operator chose another port: no failure of the panel's
        WaitForPort,   // the port the panel brings back is not open yet
        WaitForRoom,   // the queue takes no more now
        QueueAtSecond, // a frame that names the second it lands at
        Queue,         // its frames, behind the sender's earlier ones
    };
    struct Decision {
        Step step;
        QString reason = {};
    };

    // waitedForPort: the command waited for the port the panel brings back.
    Decision decide(qint64 deadlineNs, bool waitedForPort, bool atNextSecond) const {
        const bool follows = followsPort();
        const bool open = portOpen();
        const QString keptOff =
            open ? QString() : (follows ? m_link->keepsOff() : m_link->keepsOff(m_device));
        const bool waitsForPort = !open && keptOff.isEmpty() &&
                                  (follows ? m_link->bringsBack() : m_link->bringsBack(m_device));
        // The sender hears how many of its bytes went with the line, in answer to this command,
        // which does not go either.
        if (m_droppedWithLine && !senderHungUp(*m_socket))
            return {Step::TellLoss};
        // Its sender has told its user that it was not sent.
        if (senderHungUp(*m_socket))
            return {Step::HangUp};
        // Its sender reads an answer written a little after its deadline still: the command does
        // not go, and its sender hears why, even where the port opened again just now.
        if (passed(deadlineNs)) {
            if (waitsForPort)
                return {Step::Fail, m_link->portLabel() +
                                        QStringLiteral(" did not open again in time; the panel "
                                                       "opens it by itself once its device is "
                                                       "back.")};
            if (waitedForPort && open)
                return {Step::Fail,
                        m_link->portLabel() +
                            QStringLiteral(" opened again only after its time had run out.")};
            return {Step::Fail,
                    QStringLiteral("its time ran out before the panel's line took it.")};
        }
        if (waitsForPort)
            return {Step::WaitForPort};
        if (!open) {
            if (!keptOff.isEmpty())
                return {Step::Fail, keptOff};
            if (!follows && m_link->isOpen())
                return {Step::TellMoved, QStringLiteral("the panel has ") + m_link->portLabel() +
                                             QStringLiteral(" open now.")};
            // A press now would fail alike, and be told.
            return {Step::Fail, QStringLiteral("the panel's port is no longer open.")};
        }
        // The line takes the queue at its own pace; the command goes once there is room, or not
        // at all once its sender stops waiting.
        if (!m_link->hasRoom())
            return {Step::WaitForRoom};
        return {atNextSecond ? Step::QueueAtSecond : Step::Queue};
    }

    void queue(const QStringList& words, qint64 deadlineNs, const QList<PlannedFrame>& frames,
               bool waitedForPort = false) {
        // A device gone since the last look is lost now, with the frames of the sender's queued,
        // not taken for a port that reaches another device.
        m_link->lookForLoss();
        const Decision decision = decide(deadlineNs, waitedForPort, frames.last().atNextSecond);
        switch (decision.step) {
        case Step::TellLoss:
            drained(*std::exchange(m_droppedWithLine, std::nullopt));
            return;
        case Step::HangUp:
            m_socket->abort();
            return;
        case Step::WaitForPort:
            waitForLine(words, deadlineNs, frames, true);
            return;
        case Step::WaitForRoom:
            waitForLine(words, deadlineNs, frames, waitedForPort);
            return;
        case Step::Fail:
            fail(words, decision.reason);
            break;
        case Step::TellMoved:
            answer(PanelMessage::encodeText(Kind::Failed, decision.reason));
            break;
        case Step::QueueAtSecond:
            queueAtSecond(words, frames.last());
            break;
        case Step::Queue:
            queueFrames(words, frames);
            break;
        }
        answered();
    }

    void queueAtSecond(const QStringList& words, const PlannedFrame& timed) {
        const QPointer<Connection> alive(this);
        const std::optional<QDateTime> second = m_link->queueAtSecond(
            m_owner,
            [timed](const QDateTime& at) {
                const QTime time = at.time();
                return buildFrame(timed.code,
                                  timePresetAt(time.hour(), time.minute(), time.second()));
            },
            [alive, words](const Outcome& handed) {
                if (alive && handed.kind() == Outcome::Kind::DeviceLost)
                    alive->m_droppedWithLine = handed;
                // Its sender heard that it was queued: its drain says that it did not go.
                if (alive && handed.failed() && !alive->m_timeNotSent)
                    alive->m_timeNotSent = std::pair(words, handed);
            });
        if (second)
            answer(*PanelMessage::encode(Kind::Sent,
                                         PanelMessage::secondBody(second->toMSecsSinceEpoch())));
        else
            fail(words, QStringLiteral("the panel's port is no longer open."));
    }

    void queueFrames(const QStringList& words, const QList<PlannedFrame>& frames) {
        QList<QByteArray> built;
        for (const PlannedFrame& planned : frames)
            built << buildFrame(planned.code, planned.payload);
        const QPointer<Connection> alive(this);
        const auto handed = [alive](const Outcome& outcome) {
            // Each of the sender's commands queued then hears the same loss.
            if (alive && outcome.kind() == Outcome::Kind::DeviceLost)
                alive->m_droppedWithLine = outcome;
        };
        if (const Outcome queued = m_link->queue(m_owner, built, handed); queued.failed())
            fail(words, queued.description());
        else
            answer(*PanelMessage::encode(Kind::Sent));
    }

    // The command waits for room in the queue, or for the port the panel brings back; it is
    // tried again then, or once its deadline has passed.
    void waitForLine(const QStringList& words, qint64 deadlineNs, const QList<PlannedFrame>& frames,
                     bool forPort) {
        become(State::WaitsForLine);
        m_retry = [this, words, deadlineNs, frames, forPort] {
            for (const QMetaObject::Connection& waiting : std::as_const(m_lineWaits))
                disconnect(waiting);
            m_lineWaits.clear();
            m_deadline.stop();
            onTheLine([this, words, deadlineNs, frames, forPort] {
                queue(words, deadlineNs, frames, forPort);
            });
        };
        m_lineWaits << connect(m_link, &UnitLink::roomAgain, this, [this] { m_retry(); })
                    << connect(m_link, &UnitLink::reopened, this, [this] { m_retry(); })
                    << connect(m_link, &UnitLink::portStateChanged, this, [this] { m_retry(); });
        m_deadline.start(static_cast<int>(std::max<qint64>(
            0, (deadlineNs - QDeadlineTimer::current().deadlineNSecs()) / 1'000'000 + 1)));
    }

    // The sender's device was the chosen port's at its hello, and the operator has chosen no port
    // since: its commands go wherever the panel brings that port back, as far as the panel's
    // own rule for bringing it back goes.
    bool followsPort() const { return m_choice == m_link->choice(); }
    bool portOpen() const { return followsPort() ? m_link->isOpen() : m_link->hasOpen(m_device); }

    void fail(const QStringList& words, const QString& reason) {
        // The sender hears first: the panel's box waits for the operator.
        answer(PanelMessage::encodeText(Kind::Failed, reason));
        m_report(QStringLiteral("A command of vx731k-send, \"") + words.join(u' ') +
                 QStringLiteral("\", was not sent: ") + reason);
    }

    void drain() {
        if (senderHungUp(*m_socket)) {
            m_socket->abort();
            return;
        }
        if (m_droppedWithLine) {
            drained(*std::exchange(m_droppedWithLine, std::nullopt));
            return;
        }
        become(State::Draining);
        const QPointer<Connection> alive(this);
        m_link->drain(m_owner, [alive](const Outcome& drained) {
            if (alive)
                alive->drained(drained);
        });
        // Others' commands are answered meanwhile; this sender waits for its drain.
    }

    void drained(const Outcome& drained) {
        become(State::Answering);
        if (!drained.failed() && m_timeNotSent) {
            const auto [words, handed] = *std::exchange(m_timeNotSent, std::nullopt);
            const QString reason =
                m_link->words().writeFailed(m_link->wordedPort(), handed, portOpen()).description();
            answer(PanelMessage::encodeText(
                Kind::Failed, words.join(u' ') + QStringLiteral(" was not sent: ") + reason));
            m_report(QStringLiteral("A command of vx731k-send, \"") + words.join(u' ') +
                     QStringLiteral("\", was not sent: ") + reason);
        } else if (!drained.failed()) {
            answer(*PanelMessage::encode(Kind::Sent));
        } else {
            // Its count holds the frames the line dropped.
            m_droppedWithLine.reset();
            // The sender hears it in its own terms, with its bytes that are not known to have
            // left, the operator in the panel's.
            const PortWords& words = m_link->words();
            const PortWords::Port& port = m_link->wordedPort();
            answer(PanelMessage::encodeUnsent(
                drained.unsent() + drained.held(),
                words.inTermsOf(SenderWords::wayBack()).drainFailed(port, drained).description()));
            m_report(QStringLiteral("Commands of vx731k-send were not all sent: ") +
                     words.drainFailed(port, drained).description());
        }
        answered();
    }

    void answer(const QByteArray& message) {
        // A sender that hung up hears nothing.
        if (m_socket->state() != QLocalSocket::ConnectedState)
            return;
        m_socket->write(message);
        m_socket->flush();
    }

    QLocalSocket* m_socket;
    QPointer<UnitLink> m_link;
    UnitLink::Owner m_owner;
    std::function<void(const QString&)> m_report;
    PanelMessageReader m_reader;
    QTimer m_slow;
    QTimer m_progress;
    // A command that waits for room in the queue or for the port, tried again once there is
    // or its deadline has passed.
    QTimer m_deadline;
    QList<QMetaObject::Connection> m_lineWaits;
    std::function<void()> m_retry;
    QString m_device;              // the sender's, once the panel has it open
    UnitLink::Choice m_choice = 0; // the panel's port choice at the sender's hello
    // The loss of the line that dropped frames of the sender's, until the sender hears it.
    std::optional<Outcome> m_droppedWithLine;
    // A "time now" that could not land on its second, told at the drain.
    std::optional<std::pair<QStringList, Outcome>> m_timeNotSent;
    State m_state = State::Taking;
};

} // namespace

// The most senders served at once: within the open-files limit, with room for the panel's own
// files and for connections not yet told apart, and few enough that the event loop's poll over
// them stays short.
int SenderService::mostSenders() {
    constexpr rlim_t ownFiles = 100;
    constexpr rlim_t most = 1000;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return static_cast<int>(most);
    return static_cast<int>(
        std::clamp(limit.rlim_cur > ownFiles ? limit.rlim_cur - ownFiles : 1, rlim_t{1}, most));
}

SenderService::SenderService(SingleInstance& instance, UnitLink& link, QObject* parent)
    : QObject(parent), m_link(link), m_most(mostSenders()) {
    connect(&instance, &SingleInstance::otherRequest, this, &SenderService::serve);
    // The operator learns that scripts cannot reach the panel, from the start or once it stops.
    if (!instance.unreachable().isEmpty())
        report(PanelWords::sendersCannotReach(instance.unreachable()));
    connect(&instance, &SingleInstance::serviceStopped, this,
            [this](const QString& why) { report(PanelWords::sendersCannotReach(why)); });
}

void SenderService::serve(QLocalSocket* socket) {
    // Its hello waits for the answer: the sender is told why and opens nothing.
    if (m_serving >= m_most) {
        socket->write(PanelMessage::encodeText(Kind::Withheld, SenderWords::panelFull(m_most)));
        socket->disconnectFromServer();
        return;
    }
    ++m_serving;
    auto* connection =
        new Connection(socket, m_link, [this](const QString& description) { report(description); });
    connect(connection, &QObject::destroyed, this, [this] { --m_serving; });
}

void SenderService::report(const QString& description) {
    if (m_reporting)
        return;
    m_reporting = true;
    QTimer::singleShot(0, this, [this, description] {
        m_link.tellSenderFailure(description);
        m_reporting = false;
    });
}
