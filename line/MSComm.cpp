// SPDX-License-Identifier: MIT
#include "MSComm.h"

#include "OpenFailure.h"
#include "SerialDevices.h"
#include "SerialHardware.h"
#include "device/PortNames.h"
#include "settings/SettingsStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QScopedValueRollback>
#include <algorithm>
#include <cerrno>

namespace {

constexpr qint32 baudRate = 19200;
constexpr qint64 receiveBufferSize = 1024;
// Bits on the line per byte at 8N1: start, eight data, stop.
constexpr qint64 bitsPerByte = 10;
constexpr qint64 closeGraceMs = 1000;
constexpr qint64 closeLimitMs = 10000;

const QString reopenAdvice = QStringLiteral(
    "The port is closed; choose it again under \"Serial Port:\" once the device is back.");
const QString recoveryNote =
    QStringLiteral("The port is closed; it opens again by itself once the device is back.");

// A reason from elsewhere, ending in a full stop whether or not it came with one.
QString asSentence(const QString& reason) {
    return reason.endsWith(u'.') ? reason : reason + u'.';
}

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

MSComm::MSComm(QString application, QObject* parent)
    : QObject(parent), m_application(std::move(application)) {
    connect(&m_port, &QSerialPort::errorOccurred, this, &MSComm::onPortError);
    connect(&m_network, &NetworkPort::failed, this, &MSComm::onNetworkFailed);
}

bool MSComm::PortOpen() const {
    return m_onNetwork ? m_network.isOpen() : m_port.isOpen();
}

qint64 MSComm::bytesQueued() const {
    return m_onNetwork ? m_network.bytesToWrite() : m_port.bytesToWrite();
}

Outcome MSComm::setCommPort(qint16 portNumber) {
    if (PortOpen())
        return Outcome::failure(
            QStringLiteral("The port number cannot change while %1 is open.").arg(portLabel()));
    if (portNumber < 1)
        return Outcome::failure(QStringLiteral("%1 is not a valid port number.").arg(portNumber));
    m_commPort = portNumber;
    return Outcome::success();
}

Outcome MSComm::setDevice(const QString& devicePath) {
    if (PortOpen())
        return Outcome::failure(
            QStringLiteral("The device cannot change while %1 is open.").arg(portLabel()));
    m_fixedDevice = devicePath;
    return Outcome::success();
}

Outcome MSComm::setPortOpen(bool open) {
    const QScopedValueRollback busy(m_busy, true);
    return open ? this->open() : close();
}

Outcome MSComm::open() {
    if (PortOpen())
        return Outcome::failure(describe(QStringLiteral("The port is already open")));
    m_pendingFailure.clear();
    m_notOpenCause.clear();
    m_beforeRetry.clear();
    const PortDevice mapped = !m_fixedDevice.isEmpty() ? PortDevice{m_fixedDevice, {}, {}}
                              : !m_portDevice.isEmpty()
                                  ? PortDevice{m_portDevice, {}, {}}
                                  : hostDeviceForPort(m_application, m_commPort);
    const QString device = mapped.device;
    m_device = device;
    const QString settingsFile = SettingsStore::filePath(m_application);
    // A device given by its path is reached without [Ports], so no advice names it.
    const QString portsFile = m_fixedDevice.isEmpty() ? settingsFile : QString();
    const auto devices = [&] {
        return (QStringList{
                    SerialDevices::summary(m_fixedDevice.isEmpty() ? m_commPort : 0, portsFile)} +
                mapped.keysThatAreNoPort)
            .join(u'\n');
    };
    if (!mapped.problem.isEmpty())
        return openFailed(QStringLiteral("Cannot open Com%1: %2\n%3")
                              .arg(QString::number(m_commPort), mapped.problem, devices()),
                          mapped.problem, QStringLiteral("Once its [Ports] line names a device,"));
    if (device.isEmpty())
        return openFailed(
            QStringLiteral("Cannot open Com%1: this computer gives it no device. Name the unit's "
                           "serial device for it under [Ports] in %2.\n%3")
                .arg(QString::number(m_commPort), QDir::toNativeSeparators(settingsFile),
                     devices()),
            QStringLiteral("this computer gives it no device"),
            QStringLiteral("Once a device is named for it under [Ports] in ") +
                QDir::toNativeSeparators(settingsFile) + u',');
    m_onNetwork = NetworkPort::namesNetworkPort(device);
    if (m_onNetwork) {
        if (const Outcome opened = m_network.open(device); opened.failed())
            return openFailed(
                QStringLiteral("Cannot open %1: %2").arg(portLabel(), opened.description()), {},
                QStringLiteral("Once its device server answers,"));
        return Outcome::success();
    }
    m_port.setPortName(device);
    m_port.setBaudRate(baudRate);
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
        const OpenFailure failure = classifyOpenFailure(code, reason, device, portsFile);
        QString text = QStringLiteral("Cannot open %1: %2")
                           .arg(portLabel(), explainOpenFailure(code, reason, device, portsFile));
        if (code != QSerialPort::PermissionError)
            text += u'\n' + devices();
        return openFailed(text, failure.cause, failure.beforeRetry);
    }
    if (!SerialHardware::uartAnswers(device, m_port.handle())) {
        m_port.close();
        return openFailed(
            QStringLiteral("Cannot open %1: no serial hardware answers at %2. The computer has "
                           "the name, but no serial port is behind it, so the unit would get "
                           "nothing.\n%3")
                .arg(portLabel(), device, devices()),
            QStringLiteral("no serial hardware answers at ") + device,
            QStringLiteral("Once that is put right,"));
    }
    return takeCallFailure(QStringLiteral("Cannot set up the port"));
}

QString MSComm::retryAdvice() const {
    const QString beforeRetry =
        m_beforeRetry.isEmpty() ? QStringLiteral("Once its device is there,") : m_beforeRetry;
    if (m_recovers && !m_onNetwork && beforeRetry == QLatin1String("Once its device is there,"))
        return QStringLiteral("It opens again by itself once its device is there.");
    return beforeRetry + QStringLiteral(" choose \"Com") + QString::number(m_commPort) +
           QStringLiteral(":\" again under \"Serial Port:\".");
}

Outcome MSComm::openFailed(const QString& text, const QString& cause, const QString& beforeRetry) {
    m_notOpenCause = cause;
    m_beforeRetry = beforeRetry;
    return Outcome::failure(text);
}

Outcome MSComm::drain() {
    const QScopedValueRollback busy(m_busy, true);
    if (!PortOpen())
        return Outcome::success();
    if (m_onNetwork) {
        const qint64 wireMs = m_network.bytesToWrite() * bitsPerByte * 1000 / baudRate;
        const Outcome drained =
            m_network.drain(static_cast<int>(std::min(closeGraceMs + 2 * wireMs, closeLimitMs)));
        if (!drained.failed())
            return Outcome::success();
        if (!m_network.isOpen())
            return Outcome::failure(
                lossDescription(drained.description(), m_network.bytesToWrite()));
        return Outcome::failure(QStringLiteral("%1 for %2.").arg(drained.description(), m_device));
    }
    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
    const qint64 wireMs = m_port.bytesToWrite() * bitsPerByte * 1000 / baudRate;
    QDeadlineTimer deadline(std::min(closeGraceMs + 2 * wireMs, closeLimitMs));
    while (m_port.bytesToWrite() > 0 && !deadline.hasExpired() && m_accessError.isEmpty())
        m_port.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    const qint64 unsent = m_port.bytesToWrite();
    if (unsent > 0)
        return Outcome::failure(
            QStringLiteral("%1 bytes queued for %2 were not sent: the device did not take them%3.")
                .arg(QString::number(unsent), m_device,
                     m_accessError.isEmpty() ? QString()
                                             : QStringLiteral(" (%1)").arg(m_accessError)));
    return Outcome::success();
}

Outcome MSComm::close() {
    // A loss not yet told is told here rather than forgotten.
    if (!PortOpen())
        return m_pendingFailure.isEmpty() ? Outcome::success()
                                          : Outcome::failure(std::exchange(m_pendingFailure, {}));
    if (m_onNetwork) {
        if (const Outcome drained = drain(); drained.failed()) {
            // The failure already counts what the close could still lose.
            (void)m_network.close();
            return drained;
        }
        if (const Outcome closed = m_network.close(); closed.failed())
            return Outcome::failure(
                lossDescription(closed.description(), m_network.bytesToWrite()));
        return Outcome::success();
    }
    // QSerialPort::close() drops whatever its own buffer still holds, so let it drain first.
    const Outcome drained = drain();
    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
    m_port.close();
    m_port.clearError();
    if (drained.failed())
        return Outcome::failure(drained.description().chopped(1) +
                                QStringLiteral(" before the port was closed."));
    return Outcome::success();
}

Outcome MSComm::setInputLen(qint16 length) {
    if (length < 0)
        return Outcome::failure(QStringLiteral("%1 is not a valid input length.").arg(length));
    m_inputLen = length;
    return Outcome::success();
}

Outcome MSComm::readInput(QByteArray& received) {
    received.clear();
    if (!PortOpen())
        return Outcome::failure(
            describe(QStringLiteral("Nothing can be read: the port is not open")));
    if (m_onNetwork) {
        received = m_network.takeReceived(m_inputLen);
        return Outcome::success();
    }
    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
    // Take in what the system holds for the port but Qt has not read yet.
    while (m_port.waitForReadyRead(0)) {
    }
    received = m_inputLen > 0 ? m_port.read(m_inputLen) : m_port.readAll();
    return takeCallFailure(QStringLiteral("Cannot read from the port"));
}

Outcome MSComm::setOutput(const QByteArray& bytes) {
    if (!PortOpen()) {
        if (!m_pendingFailure.isEmpty())
            return Outcome::failure(std::exchange(m_pendingFailure, {}));
        if (m_device.isEmpty() && m_notOpenCause.isEmpty())
            return Outcome::failure(
                QStringLiteral("no serial port is open. Choose one under \"Serial Port:\"."));
        // Concatenated: the label and the cause hold outside text.
        return Outcome::failure(
            portLabel() + QStringLiteral(" is not open") +
            (m_notOpenCause.isEmpty() ? QString() : QStringLiteral(": ") + m_notOpenCause) +
            QStringLiteral(". ") + retryAdvice());
    }
    const QString refused = portLabel() + QStringLiteral(" did not take it: ");
    if (m_onNetwork) {
        const Outcome written = m_network.write(bytes);
        if (!written.failed())
            return Outcome::success();
        if (!m_network.isOpen()) {
            emit lost();
            return Outcome::failure(
                lossDescription(written.description(), m_network.bytesToWrite() + bytes.size()));
        }
        return Outcome::failure(refused + asSentence(written.description()));
    }
    AccessScope scope(m_inAccess, m_accessError, m_deviceLost);
    const qint64 written = m_port.write(bytes);
    if (written != bytes.size()) {
        const QString reason = m_port.errorString();
        m_port.clearError();
        return Outcome::failure(refused + reason + u'.');
    }
    m_port.flush();
    if (m_accessError.isEmpty())
        return Outcome::success();
    return accessFailure(refused + std::exchange(m_accessError, {}) + u'.');
}

void MSComm::onPortError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError)
        return;
    const QString reason = m_port.errorString();
    // A wait that times out is how readInput learns there is nothing more to read, and a device
    // that cannot take more yet keeps the rest queued: QSerialPort writes it when it can.
    if (error == QSerialPort::TimeoutError || reason == qt_error_string(EAGAIN)) {
        m_port.clearError();
        return;
    }
    m_port.clearError();
    if (m_inAccess) {
        if (m_accessError.isEmpty()) {
            m_accessError = reason;
            m_accessErrorCode = error;
        }
        m_deviceLost = m_deviceLost || error == QSerialPort::ResourceError;
        return;
    }

    // Between accesses: the line is in an unknown state, so the port is given up.
    const qint64 unsent = m_port.bytesToWrite();
    m_port.close();
    giveUp(reason, unsent);
}

void MSComm::onNetworkFailed(const QString& reason, qint64 unsent) {
    giveUp(reason, unsent);
}

// A port lost between accesses: told at once when bytes were lost with it, else at the next
// access, and once either way.
void MSComm::giveUp(const QString& reason, qint64 unsent) {
    emit lost();
    if (unsent > 0)
        emit failed(lossDescription(reason, unsent));
    else
        m_pendingFailure = lossDescription(reason, unsent);
}

QString MSComm::lossDescription(const QString& reason, qint64 unsent) const {
    QString description =
        QStringLiteral("%1 failed: %2. %3")
            .arg(portLabel(), reason, m_recovers && !m_onNetwork ? recoveryNote : reopenAdvice);
    if (unsent > 0)
        description += QStringLiteral(" %1 bytes were not sent.").arg(unsent);
    return description;
}

QString MSComm::describe(const QString& what) const {
    if (!m_fixedDevice.isEmpty())
        return QStringLiteral("%1 (%2).").arg(what, m_fixedDevice);
    return QStringLiteral("%1 (Com%2: %3).").arg(what, QString::number(m_commPort), m_device);
}

QString MSComm::portLabel() const {
    if (!m_fixedDevice.isEmpty())
        return m_fixedDevice;
    if (m_device.isEmpty())
        return QStringLiteral("Com") + QString::number(m_commPort);
    return QStringLiteral("Com%1 (%2)").arg(QString::number(m_commPort), m_device);
}

Outcome MSComm::takeCallFailure(const QString& what) {
    if (m_accessError.isEmpty())
        return Outcome::success();
    const QString reason = std::exchange(m_accessError, {});
    return accessFailure(describe(QStringLiteral("%1: %2").arg(what, reason)));
}

Outcome MSComm::accessFailure(QString description) {
    if (std::exchange(m_deviceLost, false)) {
        m_port.close();
        emit lost();
        description +=
            QLatin1Char(' ') + (m_recovers && !m_onNetwork ? recoveryNote : reopenAdvice);
    }
    return Outcome::failure(description);
}
