// SPDX-License-Identifier: MIT
#include "SerialTransport.h"

#include "DeviceHolder.h"
#include "DeviceIdentity.h"
#include "ExclusiveHold.h"
#include "OpenFailure.h"
#include "SerialHardware.h"

#include <algorithm>
#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

// A path that reaches nothing, by what the system says of it: only a name it does not have is no
// such device; a name part too long, a folder closed to the user or a loop of links is told as is.
Outcome absent(const QString& path) {
    const int error = DeviceIdentity::whyNothing(path);
    if (error == 0 || error == ENOENT || error == ENOTDIR)
        return Outcome::failure(Outcome::Kind::NoSuchDevice, qt_error_string(ENOENT));
    return Outcome::failure(Outcome::Kind::CannotOpen, qt_error_string(error));
}

// A device another opener holds: its holder named where the kernel tells who it is and what it
// runs. The exclusive hold (EBUSY) without a holder of the lock, and with no process of this
// user's that has the device open, was left by a program that ended without letting it go, or
// is another user's program's.
Outcome held(const QString& path, bool refusedByTheLock) {
    const DeviceHolder::Found found = DeviceHolder::of(path);
    if (!refusedByTheLock && !found.lockHeld && !found.pid)
        return Outcome::failure(Outcome::Kind::ExclusiveLeft, qt_error_string(EBUSY));
    Outcome busy =
        Outcome::failure(Outcome::Kind::Busy,
                         refusedByTheLock ? QStringLiteral("another opener holds the device's lock")
                                          : qt_error_string(EBUSY));
    if (found.named)
        busy.withHolder(found.named->program, found.named->pid, found.named->ownerUid,
                        found.named->ownerName);
    return busy;
}

// A write or read error that means the device went (Qt's ResourceError: EIO, EBADF, and ENXIO of
// a device removed), or a terminal that hung up.
bool deviceGone(int error, int handle) {
    return error == EIO || error == EBADF || error == ENXIO || error == ENODEV ||
           HangUpWatch::hasHungUp(handle);
}

} // namespace

SerialTransport::SerialTransport(QObject* parent) : LineTransport(parent) {
    connect(&m_port, &TerminalPort::errorOccurred, this, &SerialTransport::onPortError);
    connect(&m_port, &TerminalPort::bytesWritten, this, &LineTransport::bytesTaken);
    connect(&m_hangUpWatch, &HangUpWatch::hungUp, this, [this] { giveUp(HangUpWatch::reason); });
}

void SerialTransport::open(const QString& device) {
    // A serial device answers at once: opening it never waits.
    emit opened(openDevice(device));
}

Outcome SerialTransport::openDevice(const QString& device) {
    const QString path = resolvedDevicePath(device);
    if (!DeviceIdentity::ofPath(path))
        return absent(path);
    if (const std::optional<TerminalPort::Refusal> refused = m_port.open(path)) {
        const int error = refused->error;
        if (refused->step == TerminalPort::Step::Lock && error == EWOULDBLOCK)
            return held(path, true);
        if (error == EBUSY)
            return held(path, false);
        const Outcome::Kind kind = refused->step == TerminalPort::Step::Settings &&
                                           openFailureKind(error) == Outcome::Kind::CannotOpen
                                       ? Outcome::Kind::NotSerial
                                       : openFailureKind(error);
        return Outcome::failure(kind, qt_error_string(error));
    }
    if (!SerialHardware::uartAnswers(device, m_port.handle())) {
        closePort();
        return Outcome::failure(Outcome::Kind::NoHardware, device);
    }
    m_opened = DeviceIdentity::ofOpen(m_port.handle());
    m_hangUpWatch.watch(m_port.handle());
    return Outcome::success();
}

bool SerialTransport::reaches(const QString& device) const {
    const std::optional<DeviceIdentity> named = DeviceIdentity::ofPath(resolvedDevicePath(device));
    return m_port.isOpen() && m_opened && named && m_opened->sameDevice(*named);
}

void SerialTransport::closePort() {
    m_hangUpWatch.stop();
    m_port.close();
    m_opened.reset();
}

Outcome SerialTransport::write(const QByteArray& bytes) {
    if (!m_port.isOpen())
        return Outcome::failure(Outcome::Kind::Refused, qt_error_string(EBADF) + u'.');
    // Another program's open and close clears the hold for every holder; a hold that cannot be
    // set again still leaves the device's lock, so the write goes.
    ExclusiveHold::keep(m_port.handle());
    // As much as the system takes now; the rest follows as it takes more.
    if (const int error = m_port.write(bytes))
        return writeFailure(error);
    return Outcome::success();
}

Outcome SerialTransport::writeFailure(int error) {
    const bool hungUp = HangUpWatch::hasHungUp(m_port.handle());
    if (deviceGone(error, m_port.handle())) {
        const QString reason = hungUp ? HangUpWatch::reason : qt_error_string(error);
        closePort();
        // The cause alone: the line words the loss.
        return Outcome::failure(Outcome::Kind::DeviceLost, reason);
    }
    return Outcome::failure(Outcome::Kind::Refused, qt_error_string(error) + u'.');
}

QString SerialTransport::openedPath() const {
    return m_port.isOpen() && m_opened ? m_opened->canonicalPath : QString();
}

qint64 SerialTransport::bytesInSystem() const {
    // A UART's driver counts what its buffers hold; a pseudo-terminal has no output queue of
    // its own and answers 0 while its far end holds what it has not read.
    int queued = 0;
    if (m_port.isOpen() && ::ioctl(m_port.handle(), TIOCOUTQ, &queued) == 0)
        return queued;
    return -1;
}

void SerialTransport::close() {
    closePort();
}

Outcome SerialTransport::read(QByteArray& received, qint64 most) {
    if (!m_port.isOpen()) {
        received.clear();
        return Outcome::failure(Outcome::Kind::Refused, qt_error_string(EBADF));
    }
    const int error = m_port.read(received, most);
    if (error == 0)
        return Outcome::success();
    const bool gone = deviceGone(error, m_port.handle());
    const QString reason =
        HangUpWatch::hasHungUp(m_port.handle()) ? HangUpWatch::reason : qt_error_string(error);
    if (gone)
        closePort();
    return Outcome::failure(Outcome::Kind::Refused, reason);
}

bool SerialTransport::knownGone() const {
    return HangUpWatch::hasHungUp(m_port.handle());
}

void SerialTransport::onPortError(int error) {
    // Between accesses: the line is in an unknown state.
    giveUp(HangUpWatch::hasHungUp(m_port.handle()) ? HangUpWatch::reason : qt_error_string(error));
}

void SerialTransport::giveUp(const QString& reason) {
    // The port is given up, with the bytes that went with it: those held here and those in the
    // driver's output queue.
    const qint64 unsent = m_port.bytesToWrite() + std::max<qint64>(0, bytesInSystem());
    closePort();
    emit failed(reason, unsent);
}
