// SPDX-License-Identifier: MIT
#include "NetworkPort.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

constexpr int connectWaitMs = 3000;
constexpr int negotiationWaitMs = 3000;
constexpr int pollMs = 5;
// Received data is kept up to this much; the panel reads only to empty it.
constexpr qsizetype receiveLimit = 64 * 1024;
constexpr qsizetype serverTextLimit = 200;
constexpr int baudRate = 19200;
constexpr int bitsPerByte = 10;
constexpr int closeWaitLimitMs = 2000;

// The COM-PORT-OPTION settings for 19200 8N1 without flow control; a server answers each with
// its command plus 100 and the value in effect.
struct Setting {
    char command;
    QByteArray value;
    const char* name;
};
const Setting lineSettings[] = {
    {1, QByteArray("\x00\x00\x4B\x00", 4), "the speed (19200 baud)"},
    {2, QByteArray("\x08", 1), "the data bits (8)"},
    {3, QByteArray("\x01", 1), "the parity (none)"},
    {4, QByteArray("\x01", 1), "the stop bits (1)"},
    {5, QByteArray("\x01", 1), "the flow control (none)"},
};
constexpr char serverAnswerOffset = 100;

// A vanished server shows only when unacknowledged bytes time out; make that seconds, not the
// system's quarter of an hour.
void detectSilentDrops([[maybe_unused]] qintptr descriptor) {
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(descriptor);
    const int idle = 5;
    const int interval = 2;
    const int count = 3;
    const unsigned int userTimeoutMs = 5000;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
#endif
}

} // namespace

bool NetworkPort::namesNetworkPort(const QString& text) {
    return text.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive);
}

std::optional<NetworkPort::Address> NetworkPort::parse(const QString& text, QString* problem) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("tcp") && scheme != QLatin1String("rfc2217")) ||
        url.host().isEmpty() || url.port() < 1 || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty()) {
        if (problem)
            *problem = QStringLiteral("\"%1\" is no network port. Write tcp://HOST:PORT or "
                                      "rfc2217://HOST:PORT, with an IPv6 address in brackets "
                                      "([::1]).")
                           .arg(text);
        return std::nullopt;
    }
    return Address{scheme == QLatin1String("rfc2217"), url.host(),
                   static_cast<quint16>(url.port())};
}

NetworkPort::NetworkPort(QObject* parent) : QObject(parent) {}

NetworkPort::~NetworkPort() {
    m_closing = true;
    if (m_socket)
        m_socket->abort();
}

bool NetworkPort::isOpen() const {
    return m_socket && !m_opening && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool NetworkPort::waitFor(const std::function<bool()>& done, int waitMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(pollMs);
    QElapsedTimer clock;
    clock.start();
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= waitMs)
            loop.quit();
    });
    tick.start();
    // Paint and timers go on; the operator's input waits, so no other handler starts meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done();
}

Outcome NetworkPort::open(const QString& text) {
    QString problem;
    const std::optional<Address> address = parse(text, &problem);
    if (!address)
        return Outcome::failure(problem);
    close();
    m_telnet = address->telnet;
    m_codec = TelnetCodec();
    m_received.clear();
    m_serverText.clear();
    m_answers.clear();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &NetworkPort::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &NetworkPort::onDropped);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &NetworkPort::onDropped);
    m_opening = true;
    Outcome outcome = connectTo(*address);
    if (!outcome.failed() && m_telnet)
        outcome = negotiate();
    m_opening = false;
    if (outcome.failed()) {
        close();
        return outcome;
    }
    // Each frame leaves in one segment at once, the two of SEND DATA too.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    detectSilentDrops(m_socket->socketDescriptor());
    return Outcome::success();
}

Outcome NetworkPort::connectTo(const Address& address) {
    m_socket->connectToHost(address.host, address.port);
    const bool settled = waitFor(
        [this] {
            return m_socket->state() == QAbstractSocket::ConnectedState ||
                   m_socket->state() == QAbstractSocket::UnconnectedState;
        },
        connectWaitMs);
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return Outcome::success();
    const QString where = QStringLiteral("%1 port %2").arg(address.host).arg(address.port);
    if (!settled)
        return Outcome::failure(
            QStringLiteral("the device server at %1 did not answer within 3 seconds. Check that "
                           "it is switched on and on the network.")
                .arg(where));
    if (m_socket->error() == QAbstractSocket::ConnectionRefusedError)
        return Outcome::failure(
            QStringLiteral("the device server at %1 refused the connection. Check the port "
                           "number and that the server serves it.\n(%2)")
                .arg(where, m_socket->errorString()));
    return Outcome::failure(QStringLiteral("the device server at %1 cannot be reached.\n(%2)")
                                .arg(where, m_socket->errorString()));
}

Outcome NetworkPort::negotiate() {
    using C = TelnetCodec;
    QByteArray hello = C::option(C::will, C::comPort) + C::option(C::will, C::binary) +
                       C::option(C::doOption, C::binary) + C::option(C::will, C::suppressGoAhead) +
                       C::option(C::doOption, C::suppressGoAhead) + C::option(C::dont, C::echo);
    for (const Setting& setting : lineSettings)
        hello += C::subnegotiation(C::comPort, QByteArray(1, setting.command) + setting.value);
    m_socket->write(hello);
    m_socket->flush();

    const auto answerTo = [this](const Setting& setting) -> const C::Command* {
        for (const C::Command& answer : m_answers)
            if (!answer.data.isEmpty() && answer.data.at(0) == setting.command + serverAnswerOffset)
                return &answer;
        return nullptr;
    };
    const auto allAnswered = [&] {
        for (const Setting& setting : lineSettings)
            if (!answerTo(setting))
                return false;
        return true;
    };
    waitFor(
        [&] {
            return allAnswered() || !m_refusal.isEmpty() ||
                   m_socket->state() != QAbstractSocket::ConnectedState;
        },
        negotiationWaitMs);
    if (!m_refusal.isEmpty())
        return Outcome::failure(m_refusal);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        const QString said = QString::fromLatin1(m_serverText).trimmed();
        return Outcome::failure(
            said.isEmpty()
                ? QStringLiteral("the device server closed the connection while the line was "
                                 "being set up.")
                : QStringLiteral("the device server said \"%1\" and closed the connection.")
                      .arg(said));
    }
    for (const Setting& setting : lineSettings) {
        const C::Command* answer = answerTo(setting);
        if (!answer)
            return Outcome::failure(
                QStringLiteral("the device server did not answer the setting of %1 within 3 "
                               "seconds (RFC 2217). Check that its port is set up for "
                               "RFC 2217, or use tcp:// for a raw port.")
                    .arg(QLatin1String(setting.name)));
        if (answer->data.mid(1) != setting.value)
            return Outcome::failure(
                QStringLiteral("the device server did not take %1: it answered %2.")
                    .arg(QLatin1String(setting.name),
                         QString::fromLatin1(answer->data.mid(1).toHex(' '))));
    }
    return Outcome::success();
}

void NetworkPort::onReadyRead() {
    const QByteArray bytes = m_socket->readAll();
    QByteArray data = bytes;
    if (m_telnet) {
        data = m_codec.decode(bytes);
        for (const TelnetCodec::Command& command : m_codec.takeCommands())
            answer(command);
    }
    if (m_opening)
        m_serverText = (m_serverText + data).right(serverTextLimit);
    m_received += data;
    if (m_received.size() > receiveLimit)
        m_received.remove(0, m_received.size() - receiveLimit);
}

void NetworkPort::answer(const TelnetCodec::Command& command) {
    using C = TelnetCodec;
    const bool ours = command.option == C::comPort || command.option == C::binary ||
                      command.option == C::suppressGoAhead;
    switch (command.verb) {
    case C::doOption:
        if (!ours && !m_refused.contains(command.option)) {
            m_refused.insert(command.option);
            m_socket->write(C::option(C::wont, command.option));
        }
        break;
    case C::will:
        if (!ours && command.option != C::echo && !m_refused.contains(command.option)) {
            m_refused.insert(command.option);
            m_socket->write(C::option(C::dont, command.option));
        }
        break;
    case C::dont:
    case C::wont:
        // A server may decline COM-PORT as a client (WONT, the server is none); DONT refuses it.
        if (command.verb == C::dont && command.option == C::comPort)
            m_refusal = QStringLiteral("the device server does not take RFC 2217 (it refused "
                                       "the COM-PORT option). Use tcp:// for a raw port.");
        else if (command.option == C::binary)
            m_refusal = QStringLiteral("the device server refused binary mode, so frames would "
                                       "not pass unchanged.");
        break;
    case C::sb:
        if (command.option == C::comPort && !command.data.isEmpty() &&
            command.data.at(0) >= serverAnswerOffset)
            m_answers.append(command);
        break;
    default:
        break;
    }
}

void NetworkPort::onDropped() {
    if (m_closing || m_opening || !m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState &&
        m_socket->error() == QAbstractSocket::UnknownSocketError)
        return;
    const qint64 unsent = m_socket->bytesToWrite();
    const QString reason = m_socket->error() == QAbstractSocket::RemoteHostClosedError
                               ? QStringLiteral("the device server closed the connection")
                               : m_socket->errorString();
    close();
    emit failed(reason, unsent);
}

Outcome NetworkPort::write(const QByteArray& bytes) {
    if (!isOpen())
        return Outcome::failure(QStringLiteral("the connection is not open"));
    const QByteArray out = m_telnet ? TelnetCodec::escape(bytes) : bytes;
    if (m_socket->write(out) != out.size())
        return Outcome::failure(m_socket->errorString());
    m_socket->flush();
    if (!m_lastWrite.isValid() || m_lastWrite.elapsed() > closeWaitLimitMs)
        m_recentBytes = 0;
    m_recentBytes += bytes.size();
    m_lastWrite.start();
    return Outcome::success();
}

qint64 NetworkPort::bytesToWrite() const {
    return m_socket ? m_socket->bytesToWrite() : 0;
}

Outcome NetworkPort::drain(int waitMs) {
    if (!m_socket)
        return Outcome::success();
    waitFor(
        [this] {
            return m_socket->bytesToWrite() == 0 ||
                   m_socket->state() != QAbstractSocket::ConnectedState;
        },
        waitMs);
    const qint64 unsent = m_socket->bytesToWrite();
    if (unsent > 0)
        return Outcome::failure(QStringLiteral("%1 bytes were not sent").arg(unsent));
    return Outcome::success();
}

void NetworkPort::close() {
    if (!m_socket)
        return;
    m_closing = true;
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_lastWrite.isValid()) {
        // A server may drop what it has not yet passed to the line when the client goes: give
        // the last bytes their time on the wire first.
        const qint64 wireMs =
            std::min<qint64>(m_recentBytes * bitsPerByte * 1000 / baudRate, closeWaitLimitMs);
        const qint64 left = wireMs - m_lastWrite.elapsed();
        if (left > 0)
            waitFor([] { return false; }, static_cast<int>(left));
    }
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    m_lastWrite.invalidate();
    m_recentBytes = 0;
    m_closing = false;
}

QByteArray NetworkPort::takeReceived(qint64 most) {
    if (most <= 0 || most >= m_received.size())
        return std::exchange(m_received, {});
    const QByteArray taken = m_received.left(most);
    m_received.remove(0, most);
    return taken;
}
