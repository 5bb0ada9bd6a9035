// SPDX-License-Identifier: MIT
#include "NetworkPort.h"

#include "LineTiming.h"
#include "PeerHangUp.h"

#include <QHostInfo>
#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace {

constexpr int connectWaitMs = 3000;
constexpr int negotiationWaitMs = 3000;
// A server that serves its port to another client says so and closes as soon as it accepts
// (ser2net: "Port already in use"); a raw port is open once it has not for this long.
constexpr int greetingWaitMs = 200;
// Received data is kept up to this much; the panel reads only to empty it.
constexpr qsizetype receiveLimit = 64 * 1024;
// One read takes at most this much, so that the commands one read holds stay few.
constexpr qint64 readChunk = 64 * 1024;
constexpr qsizetype serverTextLimit = 200;
const QString portInUse =
    QStringLiteral("Port already in use"); // ser2net's words to a second client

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
static_assert(LineTiming::baudRate == 0x4B00, "the speed setting above spells the baud rate");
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

// A host's label longer than DNS allows (RFC 1035, 2.3.4), which QUrl refuses without saying
// so: ", and "LABEL" has N", or empty.
QString overlongLabel(const QString& text) {
    constexpr qsizetype labelAtMost = 63;
    QStringView host = QStringView(text).mid(text.indexOf(QLatin1String("://")) + 3);
    if (host.startsWith(u'['))
        return {};
    host = host.left(host.indexOf(u'/')).left(host.lastIndexOf(u':'));
    for (const QStringView label : host.split(u'.'))
        if (label.size() > labelAtMost)
            return QStringLiteral(": a label of a host name is at most %1 characters, and \"%2\" "
                                  "has %3")
                .arg(QString::number(labelAtMost), label.toString(), QString::number(label.size()));
    return {};
}

// The socket's own reason for a loss ("Connection timed out") as a cause within a sentence, as
// this port's own causes are; a word that is an abbreviation keeps its capitals.
QString asCause(const QString& reason) {
    if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
        return reason.at(0).toLower() + reason.mid(1);
    return reason;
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
        url.host().isEmpty() || url.port() < 1 ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty()) {
        if (!problem)
            return std::nullopt;
        if (const QString label = overlongLabel(text); !label.isEmpty())
            *problem = QStringLiteral("\"%1\" is no network port%2.").arg(text, label);
        else
            *problem = QStringLiteral("\"%1\" is no network port. Write tcp://HOST:PORT or "
                                      "rfc2217://HOST:PORT, with an IPv6 address in brackets "
                                      "([::1]).")
                           .arg(text);
        return std::nullopt;
    }
    return Address{scheme == QLatin1String("rfc2217"), url.host(),
                   static_cast<quint16>(url.port())};
}

NetworkPort::NetworkPort(QString opener, QObject* parent)
    : QObject(parent), m_opener(std::move(opener)) {
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &NetworkPort::onWaitOver);
}

NetworkPort::~NetworkPort() {
    discardSocket();
    // A socket given up awaits its deletion, and a signal of its may be under way beneath this:
    // within an event loop (a box's, where a reopen deletes this port's transport) it is left to
    // that deletion, not deleted with this port. Without a loop, nothing would delete it later.
    if (QThread::currentThread()->loopLevel() > 0)
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_discarded))
            if (socket)
                socket->setParent(nullptr);
}

bool NetworkPort::isOpen() const {
    return m_socket && m_stage == Stage::Open && m_lossReason.isEmpty() &&
           m_socket->state() == QAbstractSocket::ConnectedState;
}

bool NetworkPort::reaches(const NetworkAddress::Endpoint& endpoint) const {
    return isOpen() &&
           NetworkAddress::reaches(endpoint, m_socket->peerAddress(), m_socket->peerPort());
}

void NetworkPort::open(const QString& text) {
    QString problem;
    const std::optional<Address> address = parse(text, &problem);
    discardSocket();
    if (!address) {
        emit opened(Outcome::failure(problem).withCause(
            QStringLiteral("\"%1\" is no network port%2").arg(text, overlongLabel(text))));
        return;
    }
    m_address = *address;
    m_codec = TelnetCodec();
    m_received.clear();
    m_serverText.clear();
    m_negotiation.reset();
    m_lossReason.clear();
    m_lostBytes = 0;
    m_unacknowledged = 0;
    m_written = false;
    m_wait.start(connectWaitMs);
    // A literal address is locked at once; a host name once its addresses are known.
    const NetworkAddress::Address named{m_address.telnet, m_address.host, m_address.port};
    if (const std::optional<NetworkAddress::Endpoint> endpoint = NetworkAddress::literal(named)) {
        if (const std::optional<Outcome> held = lock(endpoint->addresses)) {
            settle(*held);
            return;
        }
        connectToServer();
        return;
    }
    m_stage = Stage::LookingUp;
    m_lookUp = QHostInfo::lookupHost(m_address.host, this, &NetworkPort::onLookedUp);
}

void NetworkPort::onLookedUp(const QHostInfo& info) {
    if (m_stage != Stage::LookingUp || info.lookupId() != m_lookUp)
        return;
    m_lookUp = -1;
    // A name not found is told by the connection's own look-up.
    if (const std::optional<Outcome> held = lock(info.addresses())) {
        settle(*held);
        return;
    }
    connectToServer();
}

std::optional<Outcome> NetworkPort::lock(const QList<QHostAddress>& addresses) {
    for (const QHostAddress& address : addresses) {
        // Addresses of one lock (this machine's) are taken once: a second take would be refused.
        const QString name = DeviceLock::fileName(address, m_address.port);
        if (m_locked.contains(name))
            continue;
        auto taken = std::make_unique<DeviceLock>();
        const DeviceLock::Taking taking = taken->take(address, m_address.port, m_opener);
        if (taking.result == DeviceLock::Result::Held) {
            Outcome held = Outcome::failure(Outcome::Kind::Busy,
                                            QStringLiteral("another opener holds the device "
                                                           "server's lock"));
            if (taking.holder)
                held.withHolder(taking.holder->program, taking.holder->pid);
            return held;
        }
        // Where the user has no private folder, or it takes no lock, the port opens without
        // this lock (never with a file in a folder others may write): the server's own
        // refusal decides.
        if (taking.result == DeviceLock::Result::Taken)
            m_locks.push_back(std::move(taken));
        m_locked.append(name);
    }
    return std::nullopt;
}

void NetworkPort::connectToServer() {
    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(readChunk);
    connect(m_socket, &QTcpSocket::connected, this, &NetworkPort::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &NetworkPort::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        noteUnacknowledged();
        emit bytesTaken();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &NetworkPort::onSocketGone);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &NetworkPort::onSocketGone);
    m_stage = Stage::Connecting;
    m_socket->connectToHost(m_address.host, m_address.port);
}

void NetworkPort::onConnected() {
    if (m_stage != Stage::Connecting)
        return;
    // The name's addresses may have changed since they were locked.
    if (const std::optional<Outcome> held = lock({m_socket->peerAddress()})) {
        settle(*held);
        return;
    }
    if (!m_address.telnet) {
        m_stage = Stage::Greeting;
        m_wait.start(greetingWaitMs);
        return;
    }
    using C = TelnetCodec;
    QByteArray hello = C::option(C::will, C::comPort) + C::option(C::will, C::binary) +
                       C::option(C::doOption, C::binary) + C::option(C::will, C::suppressGoAhead) +
                       C::option(C::doOption, C::suppressGoAhead) + C::option(C::dont, C::echo);
    for (const Setting& setting : lineSettings)
        hello += C::subnegotiation(C::comPort, QByteArray(1, setting.command) + setting.value);
    m_stage = Stage::Negotiating;
    m_wait.start(negotiationWaitMs);
    m_socket->write(hello);
    m_socket->flush();
}

void NetworkPort::onWaitOver() {
    if (m_stage == Stage::LookingUp || m_stage == Stage::Connecting) {
        const QString where =
            QStringLiteral("%1 port %2").arg(m_address.host, QString::number(m_address.port));
        const QString cause =
            QStringLiteral("the device server at %1 did not answer within 3 seconds").arg(where);
        settle(Outcome::failure(
                   cause + QStringLiteral(". Check that it is switched on and on the network."))
                   .withCause(cause));
    } else if (m_stage == Stage::Greeting) {
        settle(Outcome::success());
    } else if (m_stage == Stage::Negotiating) {
        settle(negotiationOutcome());
    }
}

Outcome NetworkPort::connectionFailure() const {
    // One pass: an IPv6 zone ("fe80::1%2") holds a percent sign.
    const QString where =
        QStringLiteral("%1 port %2").arg(m_address.host, QString::number(m_address.port));
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError: {
        const QString cause =
            QStringLiteral("the device server at %1 refused the connection").arg(where);
        return Outcome::failure(
                   cause + QStringLiteral(". Check the port number and that the server serves it."))
            .withCause(cause);
    }
    case QAbstractSocket::RemoteHostClosedError:
        // Accepted and closed at once: a server that says no, often with its reason first.
        return Outcome::failure(closedReason() + u'.').withCause(closedReason());
    case QAbstractSocket::HostNotFoundError: {
        const QString cause =
            QStringLiteral("this computer finds no address for the device server \"%1\"")
                .arg(m_address.host);
        return Outcome::failure(cause + QStringLiteral(". Check the name, or give its IP address."))
            .withCause(cause);
    }
    default: {
        const QString cause =
            QStringLiteral("the device server at %1 cannot be reached").arg(where);
        return Outcome::failure(cause + QStringLiteral(".\n(%1)").arg(m_socket->errorString()))
            .withCause(cause);
    }
    }
}

Outcome NetworkPort::closedWhileSettingUp() const {
    if (m_serverText.trimmed().isEmpty())
        return Outcome::failure(QStringLiteral("the device server closed the connection while "
                                               "the line was being set up."))
            .withCause(QStringLiteral("the device server closed the connection while the line "
                                      "was being set up"));
    return Outcome::failure(closedReason() + u'.').withCause(closedReason());
}

Outcome NetworkPort::negotiationOutcome() const {
    if (m_negotiation.refusal)
        return *m_negotiation.refusal;
    for (std::size_t i = 0; i < std::size(lineSettings); ++i) {
        const Setting& setting = lineSettings[i];
        const std::optional<QByteArray>& answer = m_negotiation.answers.at(i);
        if (!answer) {
            const QString cause = QStringLiteral("the device server did not answer the setting "
                                                 "of %1 within 3 seconds (RFC 2217)")
                                      .arg(QLatin1String(setting.name));
            return Outcome::failure(cause + QStringLiteral(". Check that its port is set up for "
                                                           "RFC 2217, or use tcp:// for a raw "
                                                           "port."))
                .withCause(cause);
        }
        if (*answer != setting.value) {
            const QString cause =
                QStringLiteral("the device server did not take %1: it answered %2")
                    .arg(QLatin1String(setting.name), QString::fromLatin1(answer->toHex(' ')));
            return Outcome::failure(cause + u'.').withCause(cause);
        }
    }
    return Outcome::success();
}

void NetworkPort::checkNegotiation() {
    const bool allAnswered =
        std::all_of(m_negotiation.answers.begin(), m_negotiation.answers.end(),
                    [](const std::optional<QByteArray>& answer) { return answer.has_value(); });
    if (allAnswered || m_negotiation.refusal)
        settle(negotiationOutcome());
}

void NetworkPort::settle(const Outcome& outcome) {
    m_wait.stop();
    if (outcome.failed()) {
        discardSocket();
        emit opened(outcome);
        return;
    }
    m_stage = Stage::Open;
    // Each frame leaves in one segment at once, the two of SEND DATA too.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    detectSilentDrops(m_socket->socketDescriptor());
    emit opened(outcome);
}

void NetworkPort::onReadyRead() {
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    QByteArray data = bytes;
    if (m_address.telnet) {
        data = m_codec.decode(bytes);
        for (const TelnetCodec::Command& command : m_codec.takeCommands())
            answer(command);
        // The answers leave before an open that ends here drops the connection.
        m_socket->flush();
    }
    // A raw port's server speaks, if at all, before the first write.
    if (m_stage != Stage::Open || (!m_address.telnet && !m_written))
        m_serverText = (m_serverText + data).right(serverTextLimit);
    m_received += data;
    if (m_received.size() > receiveLimit)
        m_received.remove(0, m_received.size() - receiveLimit);
    if (m_stage == Stage::Negotiating)
        checkNegotiation();
}

void NetworkPort::answer(const TelnetCodec::Command& command) {
    using C = TelnetCodec;
    const bool ours = command.option == C::comPort || command.option == C::binary ||
                      command.option == C::suppressGoAhead;
    QSet<std::uint8_t>& refused = m_negotiation.refused;
    switch (command.verb) {
    case C::doOption:
        if (!ours && !refused.contains(command.option)) {
            refused.insert(command.option);
            m_socket->write(C::option(C::wont, command.option));
        }
        break;
    case C::will:
        if (!ours && command.option != C::echo && !refused.contains(command.option)) {
            refused.insert(command.option);
            m_socket->write(C::option(C::dont, command.option));
        }
        break;
    case C::dont:
    case C::wont:
        // A server may decline COM-PORT as a client (WONT, the server is none); DONT refuses it.
        if (command.verb == C::dont && command.option == C::comPort)
            m_negotiation.refusal =
                Outcome::failure(QStringLiteral("the device server does not take RFC 2217 (it "
                                                "refused the COM-PORT option). Use tcp:// for a "
                                                "raw port."))
                    .withCause(QStringLiteral("the device server does not take RFC 2217 (it "
                                              "refused the COM-PORT option)"));
        else if (command.option == C::binary)
            m_negotiation.refusal =
                Outcome::failure(QStringLiteral("the device server refused binary mode, so "
                                                "frames would not pass unchanged."))
                    .withCause(QStringLiteral("the device server refused binary mode, so frames "
                                              "would not pass unchanged"));
        break;
    case C::sb: {
        // Only the answers the open waits for are kept; notifications of line and modem state
        // and anything else end here.
        if (m_stage != Stage::Negotiating || command.option != C::comPort || command.data.isEmpty())
            break;
        const int setting = static_cast<std::uint8_t>(command.data.at(0)) - serverAnswerOffset;
        if (setting >= 1 && setting <= static_cast<int>(std::size(lineSettings)))
            m_negotiation.answers.at(setting - 1) = command.data.mid(1);
        break;
    }
    default:
        break;
    }
}

void NetworkPort::onSocketGone() {
    if (!m_socket)
        return;
    switch (m_stage) {
    case Stage::Closed:
    case Stage::LookingUp:
        return;
    case Stage::Connecting:
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
        settle(connectionFailure());
        return;
    case Stage::Greeting:
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
        settle(Outcome::failure(closedReason() + u'.').withCause(closedReason()));
        return;
    case Stage::Negotiating:
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
        if (m_stage == Stage::Negotiating)
            settle(m_negotiation.refusal ? negotiationOutcome() : closedWhileSettingUp());
        return;
    case Stage::Open:
        break;
    }
    if (!m_lossReason.isEmpty())
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState &&
        m_socket->error() == QAbstractSocket::UnknownSocketError)
        return;
    lose(m_socket->error() == QAbstractSocket::RemoteHostClosedError
             ? closedReason()
             : asCause(m_socket->errorString()));
}

void NetworkPort::lose(const QString& reason) {
    m_lossReason = reason;
    // The server may serve another opener now.
    m_locks.clear();
    m_locked.clear();
    // A reset leaves the count as it was (write_seq - snd_una) while the descriptor lasts.
    noteUnacknowledged();
    m_lostBytes =
        std::max<qint64>(0, m_socket->bytesToWrite() - m_unqueuedWrite) + m_unacknowledged;
    if (!m_inAccess)
        emit failed(m_lossReason, m_lostBytes);
}

QString NetworkPort::closedReason() const {
    // Only the printable text: a Telnet greeting read as raw bytes carries NULs and controls.
    QString said;
    for (const char c : m_serverText)
        if (c >= 0x20 && c < 0x7F)
            said += QLatin1Char(c);
    said = said.trimmed();
    if (said.contains(portInUse))
        return QStringLiteral("the port is in use by another client of the device server, "
                              "which said \"") +
               said + u'"';
    if (!said.isEmpty())
        return QStringLiteral("the device server said \"") + said +
               QStringLiteral("\" and closed the connection");
    return QStringLiteral("the device server closed the connection");
}

bool NetworkPort::peerHungUp() const {
    return m_socket && peerHasHungUp(m_socket->socketDescriptor());
}

Outcome NetworkPort::write(const QByteArray& bytes) {
    if (!isOpen())
        return Outcome::failure(
            m_lossReason.isEmpty() ? QStringLiteral("the connection is not open") : m_lossReason);
    const QScopedValueRollback access(m_inAccess, true);
    if (peerHasHungUp(m_socket->socketDescriptor())) {
        // Take in what the server said last; a wait of 0 only looks.
        m_socket->waitForReadyRead(0);
        if (m_lossReason.isEmpty())
            lose(closedReason());
        return Outcome::failure(m_lossReason);
    }
    const QByteArray out = m_address.telnet ? TelnetCodec::escape(bytes) : bytes;
    m_unqueuedWrite = out.size();
    const qint64 taken = m_socket->write(out);
    m_socket->flush();
    m_unqueuedWrite = 0;
    noteUnacknowledged();
    if (!m_lossReason.isEmpty())
        return Outcome::failure(m_lossReason);
    if (taken != out.size())
        return Outcome::failure(m_socket->errorString());
    m_written = true;
    return Outcome::success();
}

void NetworkPort::noteUnacknowledged() {
    // Taken at every write as well: Qt may have closed the descriptor by the time a loss is told.
    m_unacknowledged = bytesUnacknowledged();
}

qint64 NetworkPort::bytesUnacknowledged() const {
    // Linux: the bytes the system sent or holds that the server's system has not acknowledged
    // (net/ipv4/tcp.c tcp_ioctl, SIOCOUTQ).
    int unacknowledged = 0;
    const qintptr descriptor = m_socket ? m_socket->socketDescriptor() : -1;
    if (descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &unacknowledged) == 0)
        return unacknowledged;
    return m_unacknowledged;
}

qint64 NetworkPort::bytesWaiting() const {
    if (!m_socket || !m_lossReason.isEmpty())
        return m_lostBytes;
    return m_socket->bytesToWrite();
}

void NetworkPort::close() {
    discardSocket();
}

void NetworkPort::discardSocket() {
    m_wait.stop();
    m_stage = Stage::Closed;
    if (m_lookUp >= 0)
        QHostInfo::abortHostLookup(std::exchange(m_lookUp, -1));
    m_locks.clear();
    m_locked.clear();
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_discarded.removeAll(nullptr);
    m_discarded.append(std::exchange(m_socket, nullptr));
}

QByteArray NetworkPort::takeReceived(qint64 most) {
    if (most <= 0 || most >= m_received.size())
        return std::exchange(m_received, {});
    const QByteArray taken = m_received.left(most);
    m_received.remove(0, most);
    return taken;
}
