// SPDX-License-Identifier: MIT
#include "SenderService.h"

#include "P731k.h"
#include "device/OneCommand.h"
#include "device/PanelMessage.h"
#include "device/StartupSettings.h"
#include "line/NetworkPort.h"
#include "line/SerialHardware.h"
#include "widgets/SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace {

using PanelMessage::Kind;

// A message begun must be whole within this time.
constexpr int wholeWithinMs = 2000;
// How often a command held while the port opens or closes is tried again.
constexpr int heldRetryMs = 5;

QString canonicalDevice(const QString& device) {
    if (NetworkPort::namesNetworkPort(device))
        return device;
    const QString path = SerialHardware::systemLocation(device);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// A sender that has no answer within 2 s hangs up and reports its command not sent; a panel
// that was stopped meanwhile still finds the command in the socket, and must not write it.
bool senderHungUp(const QLocalSocket& socket) {
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return true;
#ifdef Q_OS_UNIX
    pollfd peer{static_cast<int>(descriptor), POLLRDHUP, 0};
    return ::poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#else
    return false;
#endif
}

// One sender's connection; it lives as long as its socket.
class Connection : public QObject {
public:
    Connection(QLocalSocket* socket, P731k& window, std::function<void(const QString&)> report)
        : QObject(socket), m_socket(socket), m_window(window), m_report(std::move(report)) {
        m_slow.setSingleShot(true);
        m_slow.setInterval(wholeWithinMs);
        connect(&m_slow, &QTimer::timeout, socket, &QLocalSocket::abort);
        m_held.setSingleShot(true);
        m_held.setInterval(heldRetryMs);
        connect(&m_held, &QTimer::timeout, this, &Connection::readMessages);
        connect(socket, &QLocalSocket::readyRead, this, &Connection::readMessages);
        // Its first bytes have come already.
        m_slow.start();
        readMessages();
    }

private:
    void readMessages() {
        // The drain's wait below this one finishes first: the sender waits for its answer.
        if (m_draining)
            return;
        const QPointer<Connection> alive(this);
        // A command is not written while the port opens or closes in a wait below this one.
        while (!m_held.isActive() && m_socket->state() == QLocalSocket::ConnectedState) {
            if (m_pending) {
                if (m_window.portBusy()) {
                    m_held.start();
                    return;
                }
                const PanelMessage::Message pending = *std::exchange(m_pending, std::nullopt);
                if (pending.kind == Kind::Drain)
                    drain();
                else
                    command(*PanelMessage::wordsOf(pending.body));
                // The socket, and this with it, may have gone within the drain's wait.
                if (!alive)
                    return;
                continue;
            }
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
            hello(*device);
            return true;
        }
        if (message.kind == Kind::Command && !m_device.isEmpty()) {
            if (!PanelMessage::wordsOf(message.body))
                return false;
            m_pending = message;
            return true;
        }
        if (message.kind == Kind::Drain && !m_device.isEmpty() && message.body.isEmpty()) {
            m_pending = message;
            return true;
        }
        return false;
    }

    void hello(const QString& device) {
        m_device = device;
        if (SenderService::sameDevice(m_window.openDevice(), device)) {
            answer(*PanelMessage::encode(Kind::Accepted));
            return;
        }
        const QString open = m_window.openDevice();
        answer(PanelMessage::encodeText(
            Kind::Declined, open.isEmpty()
                                ? QStringLiteral("the panel has no port open")
                                : QStringLiteral("the panel has ") + m_window.openPortLabel() +
                                      QStringLiteral(" open")));
        m_device.clear();
    }

    void command(const QStringList& words) {
        const OneCommand parsed =
            parseOneCommand(words, StartupSettings::readChoice, TimeNow::Refused);
        if (parsed.frames.isEmpty()) {
            answer(PanelMessage::encodeText(Kind::Refused, parsed.error));
            return;
        }
        if (!SenderService::sameDevice(m_window.openDevice(), m_device)) {
            const QString open = m_window.openDevice();
            if (!open.isEmpty()) {
                // The operator chose another port: no failure of the panel's.
                answer(PanelMessage::encodeText(Kind::Failed, QStringLiteral("the panel has ") +
                                                                  m_window.openPortLabel() +
                                                                  QStringLiteral(" open now")));
                return;
            }
            // A press now would fail alike, and be told.
            fail(words, QStringLiteral("the panel's port is no longer open"));
            return;
        }
        if (senderHungUp(*m_socket)) {
            m_socket->abort();
            return;
        }
        const Outcome sent = m_window.sendForSender(parsed.frames);
        if (!sent.failed()) {
            answer(*PanelMessage::encode(Kind::Sent));
            return;
        }
        fail(words, sent.description());
    }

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
        const QPointer<Connection> alive(this);
        m_draining = true;
        const Outcome drained = m_window.drainForSender();
        if (!alive)
            return;
        m_draining = false;
        if (!drained.failed()) {
            answer(*PanelMessage::encode(Kind::Sent));
            return;
        }
        answer(PanelMessage::encodeText(Kind::Failed, drained.description()));
        m_report(QStringLiteral("Commands of vx731k-send were not all sent: ") +
                 drained.description());
    }

    void answer(const QByteArray& message) {
        // A sender that hung up within a drain's wait hears nothing.
        if (m_socket->state() != QLocalSocket::ConnectedState)
            return;
        m_socket->write(message);
        m_socket->flush();
    }

    QLocalSocket* m_socket;
    P731k& m_window;
    std::function<void(const QString&)> m_report;
    PanelMessageReader m_reader;
    QTimer m_slow;
    QTimer m_held;
    QString m_device;                               // the sender's, once the panel has it open
    std::optional<PanelMessage::Message> m_pending; // a command or a drain
    bool m_draining = false;
};

} // namespace

SenderService::SenderService(SingleInstance& instance, P731k& window, QObject* parent)
    : QObject(parent), m_window(window) {
    connect(&instance, &SingleInstance::otherRequest, this, &SenderService::serve);
}

bool SenderService::sameDevice(const QString& open, const QString& named) {
    return !open.isEmpty() && !named.isEmpty() && canonicalDevice(open) == canonicalDevice(named);
}

void SenderService::serve(QLocalSocket* socket) {
    new Connection(socket, m_window, [this](const QString& description) { report(description); });
}

void SenderService::report(const QString& description) {
    if (m_reporting)
        return;
    m_reporting = true;
    QTimer::singleShot(0, this, [this, description] {
        m_window.reportSenderFailure(description);
        m_reporting = false;
    });
}
