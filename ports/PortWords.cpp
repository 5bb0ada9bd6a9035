// SPDX-License-Identifier: MIT
#include "PortWords.h"

#include "OpenFailureWords.h"
#include "ServerFailureWords.h"
#include "line/NetworkAddress.h"
#include "line/SerialHardware.h"

#include <QDir>

namespace {

const QString deviceThere = QStringLiteral("Once its device is there,");

// "unitA (/dev/unitA)" for a name without a folder, which is looked for under /dev; a path or a
// network port as it stands.
QString named(const QString& device) {
    if (NetworkAddress::namesNetworkPort(device))
        return device;
    const QString location = SerialHardware::systemLocation(device);
    return location == device ? device : QStringLiteral("%1 (%2)").arg(device, location);
}

} // namespace

void PortWords::setPort(int portNumber, PortTarget target) {
    m_portNumber = portNumber;
    m_target = std::move(target);
}

void PortWords::setDevice(const QString& device) {
    m_fixedDevice = device;
}

QString PortWords::label() const {
    if (!m_fixedDevice.isEmpty())
        return named(m_fixedDevice);
    if (m_device.isEmpty())
        return QStringLiteral("Com") + QString::number(m_portNumber);
    return QStringLiteral("Com%1 (%2)").arg(QString::number(m_portNumber), m_device);
}

bool PortWords::staysOursWhenLost() const {
    // A device server's port may belong to another client once the connection is lost.
    return !NetworkAddress::namesNetworkPort(m_device);
}

QString PortWords::describe(const QString& what) const {
    if (!m_fixedDevice.isEmpty())
        return QStringLiteral("%1 (%2).").arg(what, named(m_fixedDevice));
    return QStringLiteral("%1 (Com%2: %3).").arg(what, QString::number(m_portNumber), m_device);
}

Outcome PortWords::failedOpen(Outcome::Kind kind, const QString& text, const QString& cause,
                              const QString& beforeRetry) {
    m_notOpenCause = cause;
    m_beforeRetry = beforeRetry;
    return Outcome::failure(kind, text);
}

Outcome PortWords::prepareOpen(QString& device) {
    m_pendingLoss.clear();
    m_notOpenCause.clear();
    m_beforeRetry.clear();
    const bool byPath = !m_fixedDevice.isEmpty();
    m_device = byPath ? m_fixedDevice : m_target.device;
    device = m_device;
    if (byPath)
        return Outcome::success();
    const auto devices = [this] {
        return (QStringList{SerialDevices::summary(m_portNumber, m_target.settingsFile)} +
                m_target.doubts)
            .join(u'\n');
    };
    if (!m_target.problem.isEmpty())
        return failedOpen(Outcome::Kind::NoSuchDevice,
                          QStringLiteral("Cannot open Com%1: %2\n%3")
                              .arg(QString::number(m_portNumber), m_target.problem, devices()),
                          m_target.problem,
                          QStringLiteral("Once its [Ports] line names a device,"));
    if (m_device.isEmpty())
        return failedOpen(
            Outcome::Kind::NoSuchDevice,
            QStringLiteral("Cannot open Com%1: this computer gives it no device. Name the unit's "
                           "serial device for it under [Ports] in %2.\n%3")
                .arg(QString::number(m_portNumber), QDir::toNativeSeparators(m_target.settingsFile),
                     devices()),
            QStringLiteral("this computer gives it no device"),
            QStringLiteral("Once a device is named for it under [Ports] in ") +
                QDir::toNativeSeparators(m_target.settingsFile) + u',');
    return Outcome::success();
}

Outcome PortWords::openFailed(const Outcome& failed, bool lineOpen) {
    if (!failed.failed())
        return failed;
    // The cause in a few words goes with the words, for whoever shows it alone.
    const QString cause = failed.kind() == Outcome::Kind::ServerUnavailable
                              ? explainServerFailure(failed, m_device).cause
                              : failed.cause();
    return wordOpenFailure(failed, lineOpen).withCause(cause);
}

Outcome PortWords::wordOpenFailure(const Outcome& failed, bool lineOpen) {
    // A device given by its path is reached without [Ports], so no advice names it.
    const bool byPath = !m_fixedDevice.isEmpty();
    const QString settingsFile = byPath ? QString() : m_target.settingsFile;
    const auto devices = [&] {
        return (QStringList{SerialDevices::summary(byPath ? 0 : m_portNumber, settingsFile)} +
                (byPath ? QStringList() : m_target.doubts))
            .join(u'\n');
    };
    const QString& reason = failed.description();
    switch (failed.kind()) {
    case Outcome::Kind::Refused:
        return accessFailed(describe(QStringLiteral("Cannot set up the port: ") + reason),
                            lineOpen);
    case Outcome::Kind::ServerUnavailable:
        return failedOpen(failed.kind(),
                          QStringLiteral("Cannot open %1: %2")
                              .arg(label(), explainServerFailure(failed, m_device).text),
                          {}, QStringLiteral("Once its device server answers,"));
    case Outcome::Kind::NoHardware:
        return failedOpen(
            failed.kind(),
            QStringLiteral("Cannot open %1: no serial hardware answers at %2. The computer has "
                           "the name, but no serial port is behind it, so the unit would get "
                           "nothing.\n%3")
                .arg(label(), m_device, devices()),
            QStringLiteral("no serial hardware answers at ") + m_device,
            QStringLiteral("Once that is put right,"));
    default: {
        const std::optional<DeviceLock::Holder> holder = holderOf(failed);
        const OpenFailure failure =
            classifyOpenFailure(failed.kind(), reason, m_device, settingsFile, holder);
        QString text = QStringLiteral("Cannot open %1: %2")
                           .arg(label(), explainOpenFailure(failed.kind(), reason, m_device,
                                                            settingsFile, holder));
        // Only a device that is there but may not be taken is not among the devices listed.
        if (failed.kind() != Outcome::Kind::Busy && failed.kind() != Outcome::Kind::ExclusiveLeft &&
            failed.kind() != Outcome::Kind::PermissionDenied)
            text += u'\n' + devices();
        return failedOpen(failed.kind(), text, failure.cause, failure.beforeRetry);
    }
    }
}

QString PortWords::retryAdvice() const {
    const QString beforeRetry = m_beforeRetry.isEmpty() ? deviceThere : m_beforeRetry;
    if (m_recovers && staysOursWhenLost() && beforeRetry == deviceThere)
        return m_wayBack->opensWhenThere();
    return m_wayBack->retry(beforeRetry, m_portNumber);
}

QString PortWords::lossAdvice() const {
    if (m_recovers && staysOursWhenLost())
        return m_wayBack->opensWhenBack();
    return m_wayBack->reopen();
}

QString PortWords::lossDescription(const QString& reason, qint64 unsent) const {
    QString description = QStringLiteral("%1 failed: %2. %3").arg(label(), reason, lossAdvice());
    if (unsent > 0)
        description += QStringLiteral(" %1 bytes were not sent.").arg(unsent);
    return description;
}

QString PortWords::anotherDevice(const QString& found) const {
    return QStringLiteral("%1 stays closed: %2. It opens by itself once the unit's adapter is "
                          "back. ")
               .arg(label(), found) +
           m_wayBack->useAnother(m_portNumber);
}

QString PortWords::unsentText(qint64 unsent, const QString& ending) const {
    return QStringLiteral("%1 bytes queued for %2 were not sent: the device did not take them")
               .arg(QString::number(unsent), m_device) +
           ending;
}

Outcome PortWords::accessFailed(const QString& text, bool lineOpen) const {
    if (lineOpen)
        return Outcome::failure(Outcome::Kind::Refused, text);
    return Outcome::failure(Outcome::Kind::DeviceLost, text + u' ' + lossAdvice());
}

Outcome PortWords::writeFailed(const Outcome& failed, bool lineOpen) {
    switch (failed.kind()) {
    case Outcome::Kind::None:
        return failed;
    case Outcome::Kind::NotOpen:
        if (!m_pendingLoss.isEmpty())
            return Outcome::failure(Outcome::Kind::DeviceLost, std::exchange(m_pendingLoss, {}));
        if (m_device.isEmpty() && m_notOpenCause.isEmpty())
            return Outcome::failure(Outcome::Kind::NotOpen, m_wayBack->noPort());
        // Concatenated: the label and the cause hold outside text.
        return Outcome::failure(
            Outcome::Kind::NotOpen,
            label() + QStringLiteral(" is not open") +
                (m_notOpenCause.isEmpty() ? QString() : QStringLiteral(": ") + m_notOpenCause) +
                QStringLiteral(". ") + retryAdvice());
    case Outcome::Kind::DeviceLost:
        return Outcome::failure(failed.kind(),
                                lossDescription(failed.description(), failed.unsent()));
    case Outcome::Kind::Unsent:
        // A line that stopped taking bytes, told as a drain's.
        return drainFailed(failed);
    case Outcome::Kind::Missed:
        return Outcome::failure(failed.kind(),
                                QStringLiteral("the line was busy at the second it names"));
    default:
        return accessFailed(label() + QStringLiteral(" did not take it: ") + failed.description(),
                            lineOpen);
    }
}

Outcome PortWords::readFailed(const Outcome& failed, bool lineOpen) {
    if (!failed.failed())
        return failed;
    if (failed.kind() == Outcome::Kind::NotOpen)
        return Outcome::failure(
            failed.kind(), describe(QStringLiteral("Nothing can be read: the port is not open")));
    return accessFailed(
        describe(QStringLiteral("Cannot read from the port: ") + failed.description()), lineOpen);
}

Outcome PortWords::closed(const Outcome& closed) {
    switch (closed.kind()) {
    case Outcome::Kind::None:
        // A loss not yet told is told here rather than forgotten.
        if (!m_pendingLoss.isEmpty())
            return Outcome::failure(Outcome::Kind::DeviceLost, std::exchange(m_pendingLoss, {}));
        return closed;
    case Outcome::Kind::Unsent:
        return Outcome::failure(
            closed.kind(),
            unsentText(closed.unsent(), QStringLiteral(" before the port was closed.")));
    case Outcome::Kind::DeviceLost:
        return Outcome::failure(closed.kind(),
                                lossDescription(closed.description(), closed.unsent()));
    default:
        return Outcome::failure(closed.kind(), describe(closed.description()));
    }
}

Outcome PortWords::drainFailed(const Outcome& failed) {
    switch (failed.kind()) {
    case Outcome::Kind::None:
        return failed;
    case Outcome::Kind::Unsent: {
        QString text = unsentText(failed.unsent(), QStringLiteral("."));
        if (failed.held() > 0)
            text += QStringLiteral(" %1 more bytes that the port held may still go.")
                        .arg(failed.held());
        return Outcome::failure(failed.kind(), text);
    }
    case Outcome::Kind::DeviceLost:
        return Outcome::failure(failed.kind(),
                                lossDescription(failed.description(), failed.unsent()));
    default:
        return Outcome::failure(
            failed.kind(), label() + QStringLiteral(" was closed before the frames had left."));
    }
}

std::optional<Outcome> PortWords::lostUntold(const Outcome& loss) {
    const QString description = lossDescription(loss.description(), loss.unsent());
    if (loss.unsent() > 0)
        return Outcome::failure(Outcome::Kind::DeviceLost, description);
    m_pendingLoss = description;
    return std::nullopt;
}

void PortWords::keepLoss(const Outcome& loss) {
    m_pendingLoss = lossDescription(loss.description(), loss.unsent());
}

void PortWords::lossTold() {
    m_pendingLoss.clear();
}
