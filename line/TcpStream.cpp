// SPDX-License-Identifier: MIT
#include "TcpStream.h"

#include "PeerHangUp.h"
#include "StreamLayer.h"

#include <QHostInfo>
#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace {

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

// The socket's own reason for a loss ("Connection timed out") as a cause within a sentence, as
// this stream's own causes are; a word that is an abbreviation keeps its capitals.
QString asCause(const QString& reason) {
    if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
        return reason.at(0).toLower() + reason.mid(1);
    return reason;
}

} // namespace

TcpStream::TcpStream(QString opener, QObject* parent)
    : QObject(parent), m_opener(std::move(opener)) {
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &TcpStream::onWaitOver);
}

TcpStream::~TcpStream() {
    discardSocket();
    // A socket given up awaits its deletion, and a signal of its may be under way beneath this:
    // within an event loop (a box's, where a reopen deletes this stream's transport) it is left
    // to that deletion, not deleted with this stream. Without a loop, nothing would delete it
    // later.
    if (QThread::currentThread()->loopLevel() > 0)
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_discarded))
            if (socket)
                socket->setParent(nullptr);
}

bool TcpStream::isOpen() const {
    return m_socket && m_stage == Stage::Open && m_lossReason.isEmpty() &&
           m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TcpStream::reaches(const NetworkAddress::Endpoint& endpoint) const {
    return isOpen() &&
           NetworkAddress::reaches(endpoint, m_socket->peerAddress(), m_socket->peerPort());
}

void TcpStream::open(const NetworkAddress::Address& address) {
    discardSocket();
    ++m_opens;
    m_address = address;
    m_received.clear();
    m_serverText.clear();
    m_lossReason.clear();
    m_lostBytes = 0;
    m_unacknowledged = 0;
    m_written = false;
    m_hello = m_layer ? m_layer->start() : QByteArray();
    m_wait.start(answerWaitMs);
    // A literal address is locked at once; a host name once its addresses are known.
    if (const std::optional<NetworkAddress::Endpoint> endpoint = NetworkAddress::literal(address)) {
        if (const std::optional<Outcome> held = lock(endpoint->addresses)) {
            settle(*held);
            return;
        }
        connectToServer();
        return;
    }
    m_stage = Stage::LookingUp;
    m_lookUp = QHostInfo::lookupHost(m_address.host, this, &TcpStream::onLookedUp);
}

void TcpStream::onLookedUp(const QHostInfo& info) {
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

std::optional<Outcome> TcpStream::lock(const QList<QHostAddress>& addresses) {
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

void TcpStream::connectToServer() {
    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(readChunk);
    connect(m_socket, &QTcpSocket::connected, this, &TcpStream::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpStream::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        noteUnacknowledged();
        emit bytesTaken();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpStream::onSocketGone);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpStream::onSocketGone);
    m_stage = Stage::Connecting;
    m_socket->connectToHost(m_address.host, m_address.port);
}

void TcpStream::onConnected() {
    if (m_stage != Stage::Connecting)
        return;
    // The name's addresses may have changed since they were locked.
    if (const std::optional<Outcome> held = lock({m_socket->peerAddress()})) {
        settle(*held);
        return;
    }
    if (!m_layer) {
        m_stage = Stage::Greeting;
        m_wait.start(greetingWaitMs);
        return;
    }
    m_stage = Stage::SettingUp;
    m_wait.start(answerWaitMs);
    m_socket->write(m_hello);
    m_socket->flush();
}

void TcpStream::onWaitOver() {
    if (m_stage == Stage::LookingUp || m_stage == Stage::Connecting) {
        settle(failure(Outcome::ServerFault::Silent));
    } else if (m_stage == Stage::Greeting) {
        settle(Outcome::success());
    } else if (m_stage == Stage::SettingUp) {
        settle(m_layer->timedOut(answerWaitMs));
    }
}

Outcome TcpStream::failure(Outcome::ServerFault fault, const QString& said,
                           const QString& qtReason) const {
    Outcome::ServerFacts facts;
    facts.fault = fault;
    facts.host = m_address.host;
    facts.port = m_address.port;
    facts.said = said;
    if (fault == Outcome::ServerFault::Silent)
        facts.waitMs = answerWaitMs;
    return Outcome::failure(Outcome::Kind::ServerUnavailable, qtReason)
        .withServer(std::move(facts));
}

Outcome TcpStream::connectionFailure() const {
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return failure(Outcome::ServerFault::ConnectionRefused);
    case QAbstractSocket::RemoteHostClosedError:
        // Accepted and closed at once: a server that says no, often with its reason first.
        return closedByServer();
    case QAbstractSocket::HostNotFoundError:
        return failure(Outcome::ServerFault::NoAddress);
    default:
        return failure(Outcome::ServerFault::Unreachable, {}, m_socket->errorString());
    }
}

QString TcpStream::serverSaid() const {
    // Only the printable text: a Telnet greeting read as raw bytes carries NULs and controls.
    QString said;
    for (const char c : m_serverText)
        if (c >= 0x20 && c < 0x7F)
            said += QLatin1Char(c);
    return said.trimmed();
}

Outcome TcpStream::closedByServer() const {
    const QString said = serverSaid();
    Outcome closed = failure(said.contains(portInUse) ? Outcome::ServerFault::InUse
                                                      : Outcome::ServerFault::Closed);
    Outcome::ServerFacts facts = closed.server();
    facts.said = said;
    return closed.withServer(std::move(facts));
}

void TcpStream::settle(const Outcome& outcome) {
    m_wait.stop();
    if (outcome.failed()) {
        discardSocket();
        // Told once the socket's own call has returned: the failure's box runs an event loop,
        // in which a reopen may delete this stream and Qt 6.8 the socket, still under way beneath.
        QMetaObject::invokeMethod(
            this,
            [this, outcome, open = m_opens] {
                if (open == m_opens)
                    emit opened(outcome);
            },
            Qt::QueuedConnection);
        return;
    }
    m_stage = Stage::Open;
    // Each frame leaves in one segment at once, the two of SEND DATA too.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    detectSilentDrops(m_socket->socketDescriptor());
    emit opened(outcome);
}

void TcpStream::onReadyRead() {
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    QByteArray data = bytes;
    if (m_layer) {
        QByteArray reply;
        data = m_layer->decode(bytes, m_stage == Stage::SettingUp, reply);
        if (!reply.isEmpty())
            m_socket->write(reply);
        // The answers leave before an open that ends here drops the connection.
        m_socket->flush();
    }
    // A raw port's server speaks, if at all, before the first write.
    if (m_stage != Stage::Open || (!m_layer && !m_written))
        m_serverText = (m_serverText + data).right(serverTextLimit);
    m_received += data;
    if (m_received.size() > receiveLimit)
        m_received.remove(0, m_received.size() - receiveLimit);
    if (m_stage == Stage::SettingUp)
        if (const std::optional<Outcome> decided = m_layer->decided())
            settle(*decided);
}

void TcpStream::onSocketGone() {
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
        settle(closedByServer());
        return;
    case Stage::SettingUp:
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        if (m_socket->bytesAvailable() > 0)
            onReadyRead();
        if (m_stage != Stage::SettingUp)
            return;
        if (const std::optional<Outcome> decided = m_layer->decided())
            settle(*decided);
        else if (m_serverText.trimmed().isEmpty())
            settle(failure(Outcome::ServerFault::ClosedWhileSettingUp));
        else
            settle(closedByServer());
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

void TcpStream::lose(const QString& reason) {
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

QString TcpStream::closedReason() const {
    const QString said = serverSaid();
    if (said.contains(portInUse))
        return QStringLiteral("the port is in use by another client of the device server, "
                              "which said \"") +
               said + u'"';
    if (!said.isEmpty())
        return QStringLiteral("the device server said \"") + said +
               QStringLiteral("\" and closed the connection");
    return QStringLiteral("the device server closed the connection");
}

bool TcpStream::peerHungUp() const {
    return m_socket && peerHasHungUp(m_socket->socketDescriptor());
}

Outcome TcpStream::write(const QByteArray& bytes) {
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
    const QByteArray out = m_layer ? m_layer->encode(bytes) : bytes;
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

void TcpStream::noteUnacknowledged() {
    // Taken at every write as well: Qt may have closed the descriptor by the time a loss is told.
    m_unacknowledged = bytesUnacknowledged();
}

qint64 TcpStream::bytesUnacknowledged() const {
    // Linux: the bytes the system sent or holds that the server's system has not acknowledged
    // (net/ipv4/tcp.c tcp_ioctl, SIOCOUTQ).
    int unacknowledged = 0;
    const qintptr descriptor = m_socket ? m_socket->socketDescriptor() : -1;
    if (descriptor >= 0 && ::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &unacknowledged) == 0)
        return unacknowledged;
    return m_unacknowledged;
}

qint64 TcpStream::bytesWaiting() const {
    if (!m_socket || !m_lossReason.isEmpty())
        return m_lostBytes;
    return m_socket->bytesToWrite();
}

void TcpStream::close() {
    discardSocket();
}

void TcpStream::discardSocket() {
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

QByteArray TcpStream::takeReceived(qint64 most) {
    if (most <= 0 || most >= m_received.size())
        return std::exchange(m_received, {});
    const QByteArray taken = m_received.left(most);
    m_received.remove(0, most);
    return taken;
}
