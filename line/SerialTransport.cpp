// SPDX-License-Identifier: MIT
#include "SerialTransport.h"

#include "DeviceIdentity.h"
#include "LineTiming.h"
#include "OpenFailure.h"
#include "SerialHardware.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {

constexpr qint64 receiveBufferSize = 1024;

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

} // namespace

SerialTransport::SerialTransport(QObject* parent) : LineTransport(parent) {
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
    m_port.setPortName(device);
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
        return Outcome::failure(openFailureKind(code, reason, device), reason);
    }
    if (!SerialHardware::uartAnswers(device, m_port.handle())) {
        m_port.close();
        return Outcome::failure(Outcome::Kind::NoHardware, device);
    }
    m_hangUpWatch.watch(m_port.handle());
    if (m_accessError.isEmpty())
        return Outcome::success();
    return accessFailure(std::exchange(m_accessError, {}));
}

Outcome SerialTransport::write(const QByteArray& bytes) {
    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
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
    return accessFailure(std::exchange(m_accessError, {}) + u'.');
}

QString SerialTransport::openedPath() const {
    if (!m_port.isOpen())
        return {};
    const std::optional<DeviceIdentity> opened = DeviceIdentity::ofOpen(m_port.handle());
    return opened ? opened->canonicalPath : QString();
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
    m_port.close();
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
        m_port.close();
    return Outcome::failure(Outcome::Kind::Refused, text);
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
    // The port is given up, with the bytes that went with it.
    const qint64 unsent = m_port.bytesToWrite();
    m_port.close();
    emit failed(reason, unsent);
}
