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

// A device server's port may belong to another client once the connection is lost.
bool staysOursWhenLost(const PortWords::Port& port) {
    return !NetworkAddress::namesNetworkPort(port.device);
}

QString describe(const PortWords::Port& port, const QString& what) {
    if (!port.byPath.isEmpty())
        return QStringLiteral("%1 (%2).").arg(what, named(port.byPath));
    return QStringLiteral("%1 (Com%2: %3).").arg(what, QString::number(port.number), port.device);
}

// An open's failure, with its cause and what comes before trying again kept in port.
Outcome failedOpen(PortWords::Port& port, Outcome::Kind kind, const QString& text,
                   const QString& cause, const QString& beforeRetry) {
    port.notOpenCause = cause;
    port.beforeRetry = beforeRetry;
    return Outcome::failure(kind, text);
}

} // namespace

QString PortWords::label(const Port& port) const {
    if (!port.byPath.isEmpty())
        return named(port.byPath);
    if (port.device.isEmpty())
        return QStringLiteral("Com") + QString::number(port.number);
    return QStringLiteral("Com%1 (%2)").arg(QString::number(port.number), port.device);
}

Outcome PortWords::prepareOpen(Port& port) const {
    port.untoldLoss.reset();
    port.notOpenCause.clear();
    port.beforeRetry.clear();
    const bool byPath = !port.byPath.isEmpty();
    port.device = byPath ? port.byPath : port.target.device;
    if (byPath)
        return Outcome::success();
    const auto devices = [&port] {
        return (QStringList{SerialDevices::summary(port.number, port.target.settingsFile)} +
                port.target.doubts)
            .join(u'\n');
    };
    if (!port.target.problem.isEmpty())
        return failedOpen(port, Outcome::Kind::NoSuchDevice,
                          QStringLiteral("Cannot open Com%1: %2\n%3")
                              .arg(QString::number(port.number), port.target.problem, devices()),
                          port.target.problem,
                          QStringLiteral("Once its [Ports] line names a device,"));
    if (port.device.isEmpty())
        return failedOpen(
            port, Outcome::Kind::NoSuchDevice,
            QStringLiteral("Cannot open Com%1: this computer gives it no device. Name the unit's "
                           "serial device for it under [Ports] in %2.\n%3")
                .arg(QString::number(port.number),
                     QDir::toNativeSeparators(port.target.settingsFile), devices()),
            QStringLiteral("this computer gives it no device"),
            QStringLiteral("Once a device is named for it under [Ports] in ") +
                QDir::toNativeSeparators(port.target.settingsFile) + u',');
    return Outcome::success();
}

Outcome PortWords::openFailed(Port& port, const Outcome& failed, bool lineOpen) const {
    if (!failed.failed())
        return failed;
    // The cause in a few words goes with the words, for whoever shows it alone.
    const QString cause = failed.kind() == Outcome::Kind::ServerUnavailable
                              ? explainServerFailure(failed, port.device).cause
                              : failed.cause();
    return wordOpenFailure(port, failed, lineOpen).withCause(cause);
}

Outcome PortWords::wordOpenFailure(Port& port, const Outcome& failed, bool lineOpen) const {
    // A device given by its path is reached without [Ports], so no advice names it.
    const bool byPath = !port.byPath.isEmpty();
    const QString settingsFile = byPath ? QString() : port.target.settingsFile;
    const auto devices = [&] {
        return (QStringList{SerialDevices::summary(byPath ? 0 : port.number, settingsFile)} +
                (byPath ? QStringList() : port.target.doubts))
            .join(u'\n');
    };
    const QString& reason = failed.description();
    switch (failed.kind()) {
    case Outcome::Kind::Refused:
        return accessFailed(
            port, describe(port, QStringLiteral("Cannot set up the port: ") + reason), lineOpen);
    case Outcome::Kind::ServerUnavailable:
        return failedOpen(port, failed.kind(),
                          QStringLiteral("Cannot open %1: %2")
                              .arg(label(port), explainServerFailure(failed, port.device).text),
                          {}, QStringLiteral("Once its device server answers,"));
    case Outcome::Kind::NoHardware:
        return failedOpen(
            port, failed.kind(),
            QStringLiteral("Cannot open %1: no serial hardware answers at %2. The computer has "
                           "the name, but no serial port is behind it, so the unit would get "
                           "nothing.\n%3")
                .arg(label(port), port.device, devices()),
            QStringLiteral("no serial hardware answers at ") + port.device,
            QStringLiteral("Once that is put right,"));
    default: {
        const std::optional<DeviceLock::Holder> holder = holderOf(failed);
        const OpenFailure failure =
            classifyOpenFailure(failed.kind(), reason, port.device, settingsFile, holder);
        QString text = QStringLiteral("Cannot open %1: %2")
                           .arg(label(port), explainOpenFailure(failed.kind(), reason, port.device,
                                                                settingsFile, holder));
        // Only a device that is there but may not be taken is not among the devices listed.
        if (failed.kind() != Outcome::Kind::Busy && failed.kind() != Outcome::Kind::ExclusiveLeft &&
            failed.kind() != Outcome::Kind::PermissionDenied)
            text += u'\n' + devices();
        return failedOpen(port, failed.kind(), text, failure.cause, failure.beforeRetry);
    }
    }
}

QString PortWords::retryAdvice(const Port& port) const {
    const QString beforeRetry = port.beforeRetry.isEmpty() ? deviceThere : port.beforeRetry;
    if (port.recovers && staysOursWhenLost(port) && beforeRetry == deviceThere)
        return m_wayBack->opensWhenThere();
    return m_wayBack->retry(beforeRetry, port.number);
}

QString PortWords::lossAdvice(const Port& port) const {
    if (port.recovers && staysOursWhenLost(port))
        return m_wayBack->opensWhenBack();
    return m_wayBack->reopen();
}

QString PortWords::lossDescription(const Port& port, const QString& reason, qint64 unsent) const {
    QString description =
        QStringLiteral("%1 failed: %2. %3").arg(label(port), reason, lossAdvice(port));
    if (unsent > 0)
        description += QStringLiteral(" %1 bytes were not sent.").arg(unsent);
    return description;
}

QString PortWords::anotherDevice(const Port& port, const QString& found) const {
    return QStringLiteral("%1 stays closed: %2. It opens by itself once the unit's adapter is "
                          "back. ")
               .arg(label(port), found) +
           m_wayBack->useAnother(port.number);
}

QString PortWords::unsentText(const Port& port, qint64 unsent, const QString& ending) const {
    return QStringLiteral("%1 bytes queued for %2 were not sent: the device did not take them")
               .arg(QString::number(unsent), port.device) +
           ending;
}

Outcome PortWords::accessFailed(const Port& port, const QString& text, bool lineOpen) const {
    if (lineOpen)
        return Outcome::failure(Outcome::Kind::Refused, text);
    return Outcome::failure(Outcome::Kind::DeviceLost, text + u' ' + lossAdvice(port));
}

Outcome PortWords::writeFailed(const Port& port, const Outcome& failed, bool lineOpen) const {
    switch (failed.kind()) {
    case Outcome::Kind::None:
        return failed;
    case Outcome::Kind::NotOpen:
        if (port.untoldLoss)
            return lost(port, *port.untoldLoss);
        if (port.device.isEmpty() && port.notOpenCause.isEmpty())
            return Outcome::failure(Outcome::Kind::NotOpen, m_wayBack->noPort());
        // Concatenated: the label and the cause hold outside text.
        return Outcome::failure(Outcome::Kind::NotOpen,
                                label(port) + QStringLiteral(" is not open") +
                                    (port.notOpenCause.isEmpty()
                                         ? QString()
                                         : QStringLiteral(": ") + port.notOpenCause) +
                                    QStringLiteral(". ") + retryAdvice(port));
    case Outcome::Kind::DeviceLost:
        return lost(port, failed);
    case Outcome::Kind::Unsent:
        // A line that stopped taking bytes, told as a drain's.
        return drainFailed(port, failed);
    case Outcome::Kind::Missed:
        return Outcome::failure(failed.kind(),
                                QStringLiteral("the line was busy at the second it names"));
    default:
        return accessFailed(
            port, label(port) + QStringLiteral(" did not take it: ") + failed.description(),
            lineOpen);
    }
}

Outcome PortWords::readFailed(const Port& port, const Outcome& failed, bool lineOpen) const {
    if (!failed.failed())
        return failed;
    if (failed.kind() == Outcome::Kind::NotOpen)
        return Outcome::failure(
            failed.kind(),
            describe(port, QStringLiteral("Nothing can be read: the port is not open")));
    return accessFailed(
        port, describe(port, QStringLiteral("Cannot read from the port: ") + failed.description()),
        lineOpen);
}

Outcome PortWords::closed(const Port& port, const Outcome& closed) const {
    switch (closed.kind()) {
    case Outcome::Kind::None:
        // A loss not yet told is told here rather than forgotten.
        if (port.untoldLoss)
            return lost(port, *port.untoldLoss);
        return closed;
    case Outcome::Kind::Unsent:
        return Outcome::failure(
            closed.kind(),
            unsentText(port, closed.unsent(), QStringLiteral(" before the port was closed.")));
    case Outcome::Kind::DeviceLost:
        return lost(port, closed);
    default:
        return Outcome::failure(closed.kind(), describe(port, closed.description()));
    }
}

Outcome PortWords::drainFailed(const Port& port, const Outcome& failed) const {
    switch (failed.kind()) {
    case Outcome::Kind::None:
        return failed;
    case Outcome::Kind::Unsent: {
        QString text = unsentText(port, failed.unsent(), QStringLiteral("."));
        if (failed.held() > 0)
            text += QStringLiteral(" %1 more bytes that the port held may still go.")
                        .arg(failed.held());
        return Outcome::failure(failed.kind(), text);
    }
    case Outcome::Kind::DeviceLost:
        return lost(port, failed);
    default:
        return Outcome::failure(
            failed.kind(), label(port) + QStringLiteral(" was closed before the frames had left."));
    }
}

Outcome PortWords::lost(const Port& port, const Outcome& loss) const {
    return Outcome::failure(Outcome::Kind::DeviceLost,
                            lossDescription(port, loss.description(), loss.unsent()));
}
