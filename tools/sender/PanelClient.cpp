// SPDX-License-Identifier: MIT
#include "PanelClient.h"

#include "instance/PanelSocket.h"

#include <QDeadlineTimer>

using PanelMessage::Kind;

namespace {
// Beyond the deadline a command carries: an answer the panel wrote just before it is still in
// the socket by then.
constexpr int answerGraceMs = 500;
} // namespace

PanelClient::Reach PanelClient::reach(const QString& settingsFile, const QString& device) {
    const QString name = PanelSocket::serverName(settingsFile, m_unreachable);
    if (name.isEmpty() || device.isEmpty())
        return Reach::Absent;
    m_socket.connectToServer(name);
    if (!m_socket.waitForConnected(answerWaitMs))
        return Reach::Absent;
    // Whoever listens here and is not this user is no panel of this user's: it hears nothing.
    if (const std::optional<uint> user = PanelSocket::peerUser(m_socket.socketDescriptor());
        !PanelSocket::ownUser(user)) {
        m_socket.abort();
        m_strangersSocket = name;
        m_stranger = user;
        return Reach::Stranger;
    }
    const std::optional<QByteArray> hello = PanelMessage::encode(Kind::Hello, device.toUtf8());
    if (!hello)
        return Reach::Absent;
    m_socket.write(*hello);
    m_socket.flush();
    const std::optional<PanelMessage::Message> answer = receive(answerWaitMs);
    if (!answer) {
        // One that keeps still is no panel to wait for.
        if (m_socket.state() == QLocalSocket::ConnectedState)
            return Reach::Silent;
        // A panel that closes at once takes no commands: out of files, or not this user's.
        m_unreachable = m_lost;
        return Reach::Absent;
    }
    switch (answer->kind) {
    case Kind::Accepted:
        return Reach::Accepted;
    case Kind::Declined:
        m_socket.abort();
        return Reach::Declined;
    case Kind::Withheld:
        m_withheld = PanelMessage::textOf(answer->body)
                         .value_or(QStringLiteral("the panel gave a reason that is no text"));
        m_socket.abort();
        return Reach::Withheld;
    default:
        m_socket.abort();
        return Reach::Absent;
    }
}

PanelClient::Answer PanelClient::send(const QStringList& words) {
    const QDeadlineTimer deadline(answerWaitMs);
    return answerTo(PanelMessage::encodeCommand(words, deadline.deadlineNSecs()));
}

PanelClient::Answer PanelClient::drain() {
    return answerTo(*PanelMessage::encode(Kind::Drain));
}

PanelClient::Answer PanelClient::answerTo(const QByteArray& request) {
    if (!m_lost.isEmpty())
        return {false, true, m_lost, -1, m_notLeft};
    m_socket.write(request);
    m_socket.flush();
    std::optional<PanelMessage::Message> answer = receive(answerWaitMs + answerGraceMs);
    // A drain goes on as long as the line takes its frames: each word of progress is a new wait,
    // and may say how many of the bytes handed on have not left yet.
    while (answer && answer->kind == Kind::Progress) {
        if (const std::optional<qint64> notLeft = PanelMessage::progressOf(answer->body))
            m_notLeft = *notLeft;
        answer = receive(answerWaitMs + answerGraceMs);
    }
    if (!answer)
        return {false, true, m_lost, -1, m_notLeft};
    switch (answer->kind) {
    case Kind::Sent:
        return {true, false, {}, PanelMessage::secondOf(answer->body).value_or(-1)};
    case Kind::Unsent:
        if (const std::optional<PanelMessage::Unsent> unsent = PanelMessage::unsentOf(answer->body))
            return {false, false, unsent->reason, -1, unsent->bytes};
        return {false, false, QStringLiteral("the panel gave a reason that is no text")};
    case Kind::Failed:
    case Kind::Refused:
        return {false, false,
                PanelMessage::textOf(answer->body)
                    .value_or(QStringLiteral("the panel gave a reason that is no text"))};
    default:
        m_lost = QStringLiteral("the panel gave an answer of another kind");
        m_socket.abort();
        return {false, true, m_lost, -1, m_notLeft};
    }
}

std::optional<PanelMessage::Message> PanelClient::receive(int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    while (!m_reader.faulty()) {
        if (std::optional<PanelMessage::Message> message = m_reader.next())
            return message;
        if (m_socket.bytesAvailable() > 0) {
            m_reader.take(m_socket.read(m_reader.wanted()));
            continue;
        }
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            m_lost = QStringLiteral("the panel closed the connection");
            return std::nullopt;
        }
        if (deadline.hasExpired() ||
            !m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            if (m_socket.bytesAvailable() > 0)
                continue;
            m_lost = m_socket.state() == QLocalSocket::ConnectedState
                         ? QStringLiteral("the panel did not answer within 2 s")
                         : QStringLiteral("the panel closed the connection");
            return std::nullopt;
        }
    }
    m_lost = QStringLiteral("the panel's answer is garbled: ") + m_reader.fault();
    m_socket.abort();
    return std::nullopt;
}
