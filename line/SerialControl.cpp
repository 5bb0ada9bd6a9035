// SPDX-License-Identifier: MIT
#include "SerialControl.h"

#include "LineTiming.h"
#include "LineTransport.h"
#include "OpenFailure.h"
#include "SerialDevices.h"

#include <QDir>
#include <QScopedValueRollback>
#include <algorithm>

namespace {

constexpr qint64 closeGraceMs = 1000;
constexpr qint64 closeLimitMs = 10000;

const QString recoveryNote =
    QStringLiteral("The port is closed; it opens again by itself once the device is back.");
const QString deviceThere = QStringLiteral("Once its device is there,");

} // namespace

SerialControl::SerialControl(QObject* parent) : QObject(parent) {
    useTransportFor({});
}

void SerialControl::useTransportFor(const QString& device) {
    if (m_transport) {
        m_transport->disconnect(this);
        m_transport->deleteLater();
    }
    m_transport = LineTransport::forDevice(device, this);
    connect(m_transport, &LineTransport::failed, this, &SerialControl::giveUp);
}

bool SerialControl::isOpen() const {
    return m_transport->isOpen();
}

qint64 SerialControl::bytesQueued() const {
    return m_transport->bytesQueued();
}

Outcome SerialControl::setPort(qint16 portNumber, PortTarget target) {
    if (isOpen())
        return Outcome::failure(
            QStringLiteral("The port number cannot change while %1 is open.").arg(portLabel()));
    if (portNumber < 1)
        return Outcome::failure(QStringLiteral("%1 is not a valid port number.").arg(portNumber));
    m_portNumber = portNumber;
    m_target = std::move(target);
    return Outcome::success();
}

Outcome SerialControl::setDevice(const QString& devicePath) {
    if (isOpen())
        return Outcome::failure(
            QStringLiteral("The device cannot change while %1 is open.").arg(portLabel()));
    m_fixedDevice = devicePath;
    return Outcome::success();
}

Outcome SerialControl::open() {
    const QScopedValueRollback busy(m_busy, true);
    return openTarget();
}

Outcome SerialControl::close() {
    const QScopedValueRollback busy(m_busy, true);
    return closePort();
}

Outcome SerialControl::openTarget() {
    if (isOpen())
        return Outcome::failure(describe(QStringLiteral("The port is already open")));
    m_pendingFailure.clear();
    m_notOpenCause.clear();
    m_beforeRetry.clear();
    // A device given by its path is reached without [Ports], so no advice names it.
    const bool byPath = !m_fixedDevice.isEmpty();
    const PortTarget target = byPath ? PortTarget{m_fixedDevice, {}, {}, {}} : m_target;
    const QString& device = target.device;
    m_device = device;
    const auto devices = [&] {
        return (QStringList{
                    SerialDevices::summary(byPath ? 0 : m_portNumber, target.settingsFile)} +
                target.doubts)
            .join(u'\n');
    };
    if (!target.problem.isEmpty())
        return openFailed(Outcome::Kind::NoSuchDevice,
                          QStringLiteral("Cannot open Com%1: %2\n%3")
                              .arg(QString::number(m_portNumber), target.problem, devices()),
                          target.problem, QStringLiteral("Once its [Ports] line names a device,"));
    if (device.isEmpty())
        return openFailed(
            Outcome::Kind::NoSuchDevice,
            QStringLiteral("Cannot open Com%1: this computer gives it no device. Name the unit's "
                           "serial device for it under [Ports] in %2.\n%3")
                .arg(QString::number(m_portNumber), QDir::toNativeSeparators(target.settingsFile),
                     devices()),
            QStringLiteral("this computer gives it no device"),
            QStringLiteral("Once a device is named for it under [Ports] in ") +
                QDir::toNativeSeparators(target.settingsFile) + u',');
    useTransportFor(device);
    const Outcome opened = m_transport->open(device);
    const QString& reason = opened.description();
    switch (opened.kind()) {
    case Outcome::Kind::None:
        return opened;
    case Outcome::Kind::Refused:
        return accessFailure(describe(QStringLiteral("Cannot set up the port: ") + reason));
    case Outcome::Kind::ServerUnavailable:
        return openFailed(opened.kind(),
                          QStringLiteral("Cannot open %1: %2").arg(portLabel(), reason), {},
                          QStringLiteral("Once its device server answers,"));
    case Outcome::Kind::NoHardware:
        return openFailed(
            opened.kind(),
            QStringLiteral("Cannot open %1: no serial hardware answers at %2. The computer has "
                           "the name, but no serial port is behind it, so the unit would get "
                           "nothing.\n%3")
                .arg(portLabel(), device, devices()),
            QStringLiteral("no serial hardware answers at ") + device,
            QStringLiteral("Once that is put right,"));
    default: {
        const OpenFailure failure =
            classifyOpenFailure(opened.kind(), reason, device, target.settingsFile);
        QString text = QStringLiteral("Cannot open %1: %2")
                           .arg(portLabel(), explainOpenFailure(opened.kind(), reason, device,
                                                                target.settingsFile));
        // Only a device that is there but may not be taken is not among the devices listed.
        if (opened.kind() != Outcome::Kind::Busy &&
            opened.kind() != Outcome::Kind::PermissionDenied)
            text += u'\n' + devices();
        return openFailed(opened.kind(), text, failure.cause, failure.beforeRetry);
    }
    }
}

QString SerialControl::retryAdvice() const {
    const QString beforeRetry = m_beforeRetry.isEmpty() ? deviceThere : m_beforeRetry;
    if (m_recovers && m_transport->staysOursWhenLost() && beforeRetry == deviceThere)
        return QStringLiteral("It opens again by itself once its device is there.");
    return beforeRetry + QStringLiteral(" choose \"Com") + QString::number(m_portNumber) +
           QStringLiteral(":\" again under ") + m_choiceCaption + u'.';
}

Outcome SerialControl::openFailed(Outcome::Kind kind, const QString& text, const QString& cause,
                                  const QString& beforeRetry) {
    m_notOpenCause = cause;
    m_beforeRetry = beforeRetry;
    return Outcome::failure(kind, text);
}

int SerialControl::drainLimitMs() const {
    return static_cast<int>(
        std::min(closeGraceMs + 2 * LineTiming::wireTimeMs(bytesQueued()), closeLimitMs));
}

Outcome SerialControl::drain() {
    const QScopedValueRollback busy(m_busy, true);
    if (!isOpen())
        return Outcome::success();
    const Outcome drained = m_transport->drain(drainLimitMs());
    if (drained.kind() == Outcome::Kind::DeviceLost)
        return Outcome::failure(drained.kind(),
                                lossDescription(drained.description(), bytesQueued()));
    return drained;
}

Outcome SerialControl::closePort() {
    // A loss not yet told is told here rather than forgotten.
    if (!isOpen())
        return m_pendingFailure.isEmpty() ? Outcome::success()
                                          : Outcome::failure(Outcome::Kind::DeviceLost,
                                                             std::exchange(m_pendingFailure, {}));
    const Outcome closed = m_transport->close(drainLimitMs());
    if (closed.kind() == Outcome::Kind::DeviceLost)
        return Outcome::failure(closed.kind(),
                                lossDescription(closed.description(), bytesQueued()));
    return closed;
}

Outcome SerialControl::setInputLength(qint16 length) {
    if (length < 0)
        return Outcome::failure(QStringLiteral("%1 is not a valid input length.").arg(length));
    m_inputLength = length;
    return Outcome::success();
}

Outcome SerialControl::read(QByteArray& received) {
    received.clear();
    if (!isOpen())
        return Outcome::failure(
            Outcome::Kind::NotOpen,
            describe(QStringLiteral("Nothing can be read: the port is not open")));
    const Outcome taken = m_transport->read(received, m_inputLength);
    if (!taken.failed())
        return taken;
    return accessFailure(
        describe(QStringLiteral("Cannot read from the port: ") + taken.description()));
}

Outcome SerialControl::write(const QByteArray& bytes) {
    if (!isOpen()) {
        if (!m_pendingFailure.isEmpty())
            return Outcome::failure(Outcome::Kind::DeviceLost, std::exchange(m_pendingFailure, {}));
        if (m_device.isEmpty() && m_notOpenCause.isEmpty())
            return Outcome::failure(Outcome::Kind::NotOpen,
                                    QStringLiteral("no serial port is open. Choose one under ") +
                                        m_choiceCaption + u'.');
        // Concatenated: the label and the cause hold outside text.
        return Outcome::failure(
            Outcome::Kind::NotOpen,
            portLabel() + QStringLiteral(" is not open") +
                (m_notOpenCause.isEmpty() ? QString() : QStringLiteral(": ") + m_notOpenCause) +
                QStringLiteral(". ") + retryAdvice());
    }
    const Outcome written = m_transport->write(bytes);
    if (!written.failed())
        return written;
    if (written.kind() == Outcome::Kind::DeviceLost) {
        emit lost();
        return Outcome::failure(
            written.kind(), lossDescription(written.description(), bytesQueued() + bytes.size()));
    }
    return accessFailure(portLabel() + QStringLiteral(" did not take it: ") +
                         written.description());
}

// A port lost between accesses: told at once when bytes were lost with it, else at the next
// access, and once either way.
void SerialControl::giveUp(const QString& reason, qint64 unsent) {
    emit lost();
    if (unsent > 0)
        emit failed(lossDescription(reason, unsent));
    else
        m_pendingFailure = lossDescription(reason, unsent);
}

QString SerialControl::lossAdvice() const {
    if (m_recovers && m_transport->staysOursWhenLost())
        return recoveryNote;
    return QStringLiteral("The port is closed; choose it again under ") + m_choiceCaption +
           QStringLiteral(" once the device is back.");
}

QString SerialControl::lossDescription(const QString& reason, qint64 unsent) const {
    QString description =
        QStringLiteral("%1 failed: %2. %3").arg(portLabel(), reason, lossAdvice());
    if (unsent > 0)
        description += QStringLiteral(" %1 bytes were not sent.").arg(unsent);
    return description;
}

QString SerialControl::describe(const QString& what) const {
    if (!m_fixedDevice.isEmpty())
        return QStringLiteral("%1 (%2).").arg(what, m_fixedDevice);
    return QStringLiteral("%1 (Com%2: %3).").arg(what, QString::number(m_portNumber), m_device);
}

QString SerialControl::portLabel() const {
    if (!m_fixedDevice.isEmpty())
        return m_fixedDevice;
    if (m_device.isEmpty())
        return QStringLiteral("Com") + QString::number(m_portNumber);
    return QStringLiteral("Com%1 (%2)").arg(QString::number(m_portNumber), m_device);
}

Outcome SerialControl::accessFailure(QString description) {
    if (m_transport->isOpen())
        return Outcome::failure(Outcome::Kind::Refused, description);
    emit lost();
    description += u' ' + lossAdvice();
    return Outcome::failure(Outcome::Kind::DeviceLost, description);
}
