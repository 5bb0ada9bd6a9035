// SPDX-License-Identifier: MIT
#include "SerialTransport.h"

#include "DeviceIdentity.h"
#include "ExclusiveHold.h"
#include "LineTiming.h"
#include "OpenFailure.h"
#include "SerialHardware.h"

#include <QFile>
#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {

constexpr qint64 receiveBufferSize = 1024;

#ifdef Q_OS_UNIX
constexpr bool devicesAreFiles = true;
#else
// A COM port is no file; Windows opens it for one handle only.
constexpr bool devicesAreFiles = false;
#endif

// Marks an access in progress, so that errors the port raises during it belong to it.
class AccessScope {
public:
    AccessScope(bool& flag, QString& error, bool& deviceLost) : m_flag(flag) {
        m_flag = true;
        error.clear();
        deviceLost = false;
    }
    ~AccessScope() { m_flag = false; }
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;

private:
    bool& m_flag;
};

// A path that reaches nothing, by what the system says of it: only a name it does not have is no
// such device; a name part too long, a folder closed to the user or a loop of links is told as is.
Outcome absent(const QString& path) {
    const int error = DeviceIdentity::whyNothing(path);
    if (error == 0 || error == ENOENT || error == ENOTDIR)
        return Outcome::failure(Outcome::Kind::NoSuchDevice, qt_error_string(ENOENT));
    return Outcome::failure(Outcome::Kind::CannotOpen, qt_error_string(error));
}

} // namespace

SerialTransport::SerialTransport(QString opener, QObject* parent)
    : LineTransport(parent), m_opener(std::move(opener)) {
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialTransport::onPortError);
    connect(&m_port, &QSerialPort::bytesWritten, this, &LineTransport::bytesTaken);
    connect(&m_port, &QSerialPort::aboutToClose, &m_hangUpWatch, &HangUpWatch::stop);
    connect(&m_hangUpWatch, &HangUpWatch::hungUp, this, [this] { giveUp(HangUpWatch::reason); });
}

void SerialTransport::open(const QString& device) {
    // A serial device answers at once: opening it never waits.
    emit opened(openDevice(device));
}

Outcome SerialTransport::openDevice(const QString& device) {
    // Opened by the path it resolves to, a device behind a link of any length gets a lock file
    // name that QSerialPort can make; one that is not there is told so, not as a lock refused.
    const QString path = resolvedDevicePath(device);
    const std::optional<DeviceIdentity> identity = DeviceIdentity::ofPath(path);
    if (!identity && devicesAreFiles)
        return absent(path);
    if (!qtLockNameFits(path))
        return Outcome::failure(
            Outcome::Kind::CannotOpen,
            QStringLiteral("its path, %1, is %2 bytes long: QSerialPort names its lock file "
                           "after the path, and that name would be longer than a file name may be")
                .arg(path, QString::number(QFile::encodeName(path).size())));
    // A lock folder that takes no lock leaves the kernel's hold and QSerialPort's lock file.
    const DeviceLock::Taking taking =
        identity ? m_lock.take(*identity, m_opener) : DeviceLock::Taking{};
    if (taking.result == DeviceLock::Result::Held) {
        Outcome held = Outcome::failure(Outcome::Kind::Busy,
                                        QStringLiteral("another opener holds the device's lock"));
        if (taking.holder)
            held.withHolder(taking.holder->program, taking.holder->pid);
        return held;
    }
    m_port.setPortName(path);
    m_port.setBaudRate(LineTiming::baudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setReadBufferSize(receiveBufferSize);

    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
    m_accessErrorCode = QSerialPort::NoError;
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString reason =
            m_accessError.isEmpty() ? m_port.errorString() : std::exchange(m_accessError, {});
        const QSerialPort::SerialPortError code =
            m_accessErrorCode == QSerialPort::NoError ? m_port.error() : m_accessErrorCode;
        m_port.clearError();
        m_lock.release();
        Outcome failed = Outcome::failure(openFailureKind(code, reason, path), reason);
        // The kernel's hold (EBUSY) says nothing of its holder, which may be an opener of ours
        // where this one's lock folder took no lock.
        if (failed.kind() == Outcome::Kind::Busy && identity)
            if (const auto holder = DeviceLock::holderOf(*identity, m_lock.folder()))
                failed.withHolder(holder->program, holder->pid);
        return failed;
    }
    if (!SerialHardware::uartAnswers(device, m_port.handle())) {
        closePort();
        return Outcome::failure(Outcome::Kind::NoHardware, device);
    }
    m_opened = DeviceIdentity::ofOpen(m_port.handle());
    m_hangUpWatch.watch(m_port.handle());
    if (m_accessError.isEmpty())
        return Outcome::success();
    return accessFailure(std::exchange(m_accessError, {}));
}

bool SerialTransport::reaches(const QString& device) const {
    const std::optional<DeviceIdentity> named = DeviceIdentity::ofPath(resolvedDevicePath(device));
    return m_port.isOpen() && m_opened && named && m_opened->sameDevice(*named);
}

void SerialTransport::closePort() {
    if (m_port.isOpen())
        m_port.close();
    m_opened.reset();
    m_lock.release();
}

Outcome SerialTransport::write(const QByteArray& bytes) {
    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
    // Another program's open and close clears the hold for every holder; a hold that cannot be
    // set again still leaves the lock of our openers, so the write goes.
    if (m_port.isOpen())
        ExclusiveHold::keep(m_port.handle());
    const qint64 written = m_port.write(bytes);
    if (written != bytes.size()) {
        const QString reason = m_port.errorString();
        m_port.clearError();
        return Outcome::failure(Outcome::Kind::Refused, reason + u'.');
    }
    // As much as the system takes now; QSerialPort hands it the rest as it takes more.
    m_port.flush();
    if (m_accessError.isEmpty())
        return Outcome::success();
    const QString reason = std::exchange(m_accessError, {});
    if (std::exchange(m_deviceLost, false)) {
        closePort();
        // The cause alone: the line words the loss.
        return Outcome::failure(Outcome::Kind::DeviceLost, reason);
    }
    return Outcome::failure(Outcome::Kind::Refused, reason + u'.');
}

QString SerialTransport::openedPath() const {
    return m_port.isOpen() && m_opened ? m_opened->canonicalPath : QString();
}

qint64 SerialTransport::bytesInSystem() const {
#ifdef Q_OS_UNIX
    // A UART's driver counts what its buffers hold; a pseudo-terminal has no output queue of
    // its own and answers 0 while its far end holds what it has not read.
    int queued = 0;
    if (m_port.isOpen() && ::ioctl(static_cast<int>(m_port.handle()), TIOCOUTQ, &queued) == 0)
        return queued;
#endif
    return -1;
}

void SerialTransport::close() {
    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
    closePort();
    m_port.clearError();
}

Outcome SerialTransport::read(QByteArray& received, qint64 most) {
    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
    // Take in what the system holds for the port but Qt has not read yet; a wait of 0 only
    // looks.
    while (m_port.waitForReadyRead(0)) {
    }
    received = most > 0 ? m_port.read(most) : m_port.readAll();
    if (m_accessError.isEmpty())
        return Outcome::success();
    return accessFailure(std::exchange(m_accessError, {}));
}

Outcome SerialTransport::accessFailure(const QString& text) {
    if (std::exchange(m_deviceLost, false))
        closePort();
    return Outcome::failure(Outcome::Kind::Refused, text);
}

bool SerialTransport::knownGone() const {
    return HangUpWatch::hasHungUp(m_port.handle());
}

void SerialTransport::onPortError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError)
        return;
    // A wait that times out is how read learns there is nothing more to read, and a device
    // that cannot take more yet keeps the rest waiting: QSerialPort writes it when it can.
    if (error == QSerialPort::TimeoutError || onlyFull(m_port.errorString())) {
        m_port.clearError();
        return;
    }
    const bool hungUp = HangUpWatch::hasHungUp(m_port.handle());
    const QString reason = hungUp ? HangUpWatch::reason : m_port.errorString();
    m_port.clearError();
    if (m_inAccess) {
        if (m_accessError.isEmpty()) {
            m_accessError = reason;
            m_accessErrorCode = error;
        }
        m_deviceLost = m_deviceLost || hungUp || error == QSerialPort::ResourceError;
        return;
    }
    // Between accesses: the line is in an unknown state.
    giveUp(reason);
}

void SerialTransport::giveUp(const QString& reason) {
    // The port is given up, with the bytes that went with it: those Qt held and those in the
    // driver's output queue.
    const qint64 unsent = m_port.bytesToWrite() + std::max<qint64>(0, bytesInSystem());
    closePort();
    emit failed(reason, unsent);
}
