// SPDX-License-Identifier: MIT
#include "TerminalPort.h"

#include "ExclusiveHold.h"
#include "HangUpWatch.h"
#include "LineTiming.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// What is received is kept up to this; the unit's bytes are not interpreted.
constexpr qint64 receiveBufferSize = 1024;

speed_t unitSpeed() {
    static_assert(LineTiming::baudRate == 19200, "the unit's rate needs its termios constant");
    return B19200;
}

// Raw bytes at the unit's rate, 8 data bits, no parity, one stop bit, no flow control; reads
// return at once (VMIN 0, VTIME 0), as QSerialPort sets a port up.
bool setUnitLine(int handle, termios& restored) {
    termios line{};
    if (::tcgetattr(handle, &line) != 0)
        return false;
    restored = line;
    ::cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return ::cfsetispeed(&line, unitSpeed()) == 0 && ::cfsetospeed(&line, unitSpeed()) == 0 &&
           ::tcsetattr(handle, TCSANOW, &line) == 0;
}

} // namespace

TerminalPort::TerminalPort(QObject* parent) : QObject(parent) {}

TerminalPort::~TerminalPort() {
    close();
}

std::optional<TerminalPort::Refusal> TerminalPort::open(const QString& path) {
    close();
    const int handle =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return Refusal{Step::Open, errno};
    // The lock first: an opener refused it leaves the holder's hold and settings as they are.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(handle);
        return Refusal{Step::Lock, error};
    }
    // The kernel lets a user with CAP_SYS_ADMIN past another program's exclusive hold, and a
    // second device node of one device is a lock of its own: the hold found set refuses root too.
    if (ExclusiveHold::heldByAnother(handle)) {
        ::close(handle);
        return Refusal{Step::Open, EBUSY};
    }
    termios restored{};
    if (!setUnitLine(handle, restored)) {
        const int error = errno;
        ::close(handle);
        return Refusal{Step::Settings, error};
    }
    if (::ioctl(handle, TIOCEXCL) != 0) {
        const int error = errno;
        ::tcsetattr(handle, TCSANOW, &restored);
        ::close(handle);
        return Refusal{Step::Settings, error};
    }
    m_handle = handle;
    m_holdSet = true;
    m_restored = restored;
    m_writable = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Write);
    m_writable->setEnabled(false);
    connect(m_writable.get(), &QSocketNotifier::activated, this, &TerminalPort::onWritable);
    m_readable = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &TerminalPort::onReadable);
    return std::nullopt;
}

int TerminalPort::write(const QByteArray& bytes) {
    if (m_handle < 0)
        return EBADF;
    m_pending += bytes;
    return writePending();
}

int TerminalPort::writePending() {
    while (!m_pending.isEmpty()) {
        const ssize_t written = ::write(m_handle, m_pending.constData(), m_pending.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN)
            break;
        if (written < 0)
            return errno;
        m_pending.remove(0, written);
        m_tookSinceTold = true;
    }
    // The system's taking is told from the event loop, once it is writable again, as
    // QSerialPort does: a write never comes back into its caller.
    m_writable->setEnabled(!m_pending.isEmpty() || m_tookSinceTold);
    return 0;
}

void TerminalPort::onWritable() {
    const bool took = std::exchange(m_tookSinceTold, false);
    if (const int error = writePending()) {
        emit errorOccurred(error);
        return;
    }
    if (took)
        emit bytesWritten();
}

int TerminalPort::readInto(qint64 most) {
    while (m_received.size() < most) {
        char chunk[receiveBufferSize];
        const ssize_t got =
            ::read(m_handle, chunk, std::min<qint64>(sizeof chunk, most - m_received.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return 0;
        if (got < 0)
            return errno;
        // Nothing to read reads 0 bytes at VMIN 0 and VTIME 0, before O_NONBLOCK is looked at
        // (drivers/tty/n_tty.c n_tty_read); so does a terminal that hung up
        // (drivers/tty/tty_io.c hung_up_tty_read), which polls POLLHUP.
        if (got == 0)
            return HangUpWatch::hasHungUp(m_handle) ? EIO : 0;
        m_received.append(chunk, got);
    }
    return 0;
}

void TerminalPort::onReadable() {
    const int error = readInto(receiveBufferSize);
    // A full buffer waits for read(); a hung-up device polls readable for ever.
    if (error != 0 || m_received.size() >= receiveBufferSize)
        m_readable->setEnabled(false);
    if (error != 0)
        emit errorOccurred(error);
}

int TerminalPort::read(QByteArray& received, qint64 most) {
    received.clear();
    if (m_handle < 0)
        return EBADF;
    const int error = readInto(receiveBufferSize);
    const qint64 taken = most > 0 ? std::min<qint64>(most, m_received.size()) : m_received.size();
    received = m_received.left(taken);
    m_received.remove(0, taken);
    if (error == 0)
        m_readable->setEnabled(true);
    return error;
}

void TerminalPort::close() {
    if (m_handle < 0)
        return;
    m_writable.reset();
    m_readable.reset();
    // A pseudo-terminal keeps the hold past its last close while its master lives.
    if (m_holdSet)
        ::ioctl(m_handle, TIOCNXCL);
    if (m_restored)
        ::tcsetattr(m_handle, TCSANOW, &*m_restored);
    // A UART's last close waits up to its closing_wait (30 s, changed by root alone) for what
    // its driver still holds (drivers/tty/tty_port.c tty_port_close_start): that is dropped,
    // and whoever closes counts it not sent. A pseudo-terminal's queue is always empty, and a
    // flush would drop what its far end has not read (drivers/tty/pty.c pty_flush_buffer).
    int queued = 0;
    if (::ioctl(m_handle, TIOCOUTQ, &queued) == 0 && queued > 0)
        ::tcflush(m_handle, TCOFLUSH);
    ::close(m_handle);
    m_handle = -1;
    m_holdSet = false;
    m_restored.reset();
    m_pending.clear();
    m_received.clear();
    m_tookSinceTold = false;
}
