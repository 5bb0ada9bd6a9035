// SPDX-License-Identifier: MIT
#include "UnitLink.h"

#include "PanelWords.h"
#include "PortWatch.h"
#include "line/DeviceFiles.h"
#include "line/DeviceIdentity.h"
#include "line/NetworkAddress.h"
#include "line/NetworkPort.h"
#include "line/SerialControl.h"
#include "ports/PortNames.h"
#include "ports/StartupSettings.h"
#include "settings/SettingsStore.h"

#include <memory>

namespace {

// Whether a sender's device, resolved in its own process, is the port's device while that is
// away: no identity can be taken from a device that is not there, so the paths as resolved are
// compared, and a device server's literal addresses.
bool sameAwayDevice(const QString& watched, const QString& device) {
    if (!NetworkPort::namesNetworkPort(watched) || !NetworkPort::namesNetworkPort(device))
        return !NetworkPort::namesNetworkPort(watched) && !NetworkPort::namesNetworkPort(device) &&
               resolvedDevicePath(watched) == resolvedDevicePath(device);
    const NetworkAddress::Parsed one = NetworkAddress::parse(watched);
    const NetworkAddress::Parsed other = NetworkAddress::parse(device);
    if (!one.address || !other.address)
        return false;
    const std::optional<NetworkAddress::Endpoint> first = NetworkAddress::literal(*one.address);
    const std::optional<NetworkAddress::Endpoint> second = NetworkAddress::literal(*other.address);
    return first && second && NetworkAddress::sameServer(*first, *second);
}

// What the senders may have queued before their next command waits for room: about two minutes
// of the wire's time.
constexpr qint64 queueLimit = 256 * 1024;

// Calls then with the first emission of the signal after this, and forgets it.
template <class Signal>
void once(SerialControl* line, Signal signal, QObject* context,
          std::function<void(const Outcome&)> then) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(line, signal, context,
                                   [connection, then = std::move(then)](const Outcome& outcome) {
                                       QObject::disconnect(*connection);
                                       then(outcome);
                                   });
}

} // namespace

UnitLink::UnitLink(QObject* parent)
    : QObject(parent), m_line(new SerialControl(this)), m_words(PanelWords::wayBack()) {
    m_line->setObjectName(QStringLiteral("MSComm1"));
    m_line->setOpener(QStringLiteral("vx731k-panel"));
    m_words.setRecovers(true);
    connect(m_line, &SerialControl::lostUntold, this, &UnitLink::onLostUntold);
    watchChosenPort();
}

void UnitLink::onLostUntold(const Outcome& loss) {
    m_portProblem = loss.cause();
    // Told at once when bytes went with it, else at the next press.
    if (const std::optional<Outcome> told = m_words.lostUntold(loss))
        emit failed(told->description());
}

bool UnitLink::isOpen() const {
    return m_line->isOpen();
}

QString UnitLink::openDevice() const {
    return m_line->isOpen() ? m_line->device() : QString();
}

QString UnitLink::portLabel() const {
    return m_words.label();
}

QString UnitLink::deviceOfPort(int portNumber) const {
    return m_unrememberedDevices.contains(portNumber)
               ? m_unrememberedDevices.value(portNumber)
               : hostDeviceForPort(StartupSettings::application, portNumber).device;
}

void UnitLink::whenFree(std::function<void()> job) {
    m_jobs.enqueue(std::move(job));
    runJobs();
}

// A job that waits for the line (an open, a close) marks it busy until it has ended; the jobs
// after it stay queued meanwhile. A job that shows a box runs the event loop, and what arrives
// then runs inside it once the line is free: behind everything that came before it.
void UnitLink::runJobs() {
    while (!m_busy && !m_jobs.isEmpty())
        m_jobs.dequeue()();
}

void UnitLink::closeThen(std::function<void(const Outcome& closed)> then) {
    once(m_line, &SerialControl::closed, this,
         [this, then = std::move(then)](const Outcome& closed) { then(m_words.closed(closed)); });
    m_line->close();
}

void UnitLink::openThen(std::function<void(const Outcome& opened)> then) {
    QString device;
    if (const Outcome refused = m_words.prepareOpen(device); refused.failed()) {
        m_portProblem = m_words.notOpenCause();
        then(refused);
        return;
    }
    m_words.setRecovers(m_watch->opensByItself(device));
    once(m_line, &SerialControl::opened, this,
         [this, device, then = std::move(then)](const Outcome& opened) {
             if (m_line->isOpen()) {
                 m_watch->remember(device, m_line->openedPath());
                 m_words.setRecovers(m_watch->opensByItself(device));
             }
             // An exclusive hold that nobody holds does not go by itself.
             m_leftHeld = opened.kind() == Outcome::Kind::ExclusiveLeft;
             if (!opened.failed()) {
                 m_portProblem.clear();
                 then(opened);
                 return;
             }
             const Outcome told = m_words.openFailed(opened, m_line->isOpen());
             m_portProblem =
                 m_words.notOpenCause().isEmpty() ? told.cause() : m_words.notOpenCause();
             then(told);
         });
    m_line->open(device);
}

QList<Outcome> UnitLink::emptyReceiveBuffer() {
    QList<Outcome> steps{m_line->setInputLength(0)};
    QByteArray receivedBeforeNow;
    steps << m_words.readFailed(m_line->read(receivedBeforeNow), m_line->isOpen());
    return steps;
}

void UnitLink::choosePort(qint16 portNumber, PortChoiceDone done) {
    whenFree([this, portNumber, done = std::move(done)] {
        m_busy = true;
        m_portNumber = portNumber;
        ++m_choice;
        auto choice = std::make_shared<PortChoice>();
        m_watch->forget();
        const auto openChosen = [this, choice, done] {
            m_words.setPort(m_portNumber, portTarget(StartupSettings::application, m_portNumber,
                                                     m_unrememberedDevices.value(m_portNumber)));
            m_portProblem.clear();
            openThen([this, choice, done](const Outcome& opened) {
                // Before the box, which the watch closes once this device is back.
                m_watchedDevice = m_line->device();
                choice->opened = opened;
                if (!opened.failed())
                    choice->afterOpen = emptyReceiveBuffer();
                m_busy = false;
                done(*choice);
                runJobs();
            });
        };
        if (m_line->isOpen())
            closeThen([choice, openChosen](const Outcome& closed) {
                choice->beforeOpen << closed;
                openChosen();
            });
        else
            openChosen();
    });
}

void UnitLink::openStoredPort(qint16 portNumber, PortChoiceDone done) {
    choosePort(portNumber, std::move(done));
}

void UnitLink::useDevice(int portNumber, const QString& device, DeviceDone done) {
    whenFree([this, portNumber, device, done = std::move(done)] {
        m_busy = true;
        const bool wasOpen = m_line->isOpen();
        const auto previousPort = static_cast<qint16>(m_words.portNumber());
        const auto finish = [this, done](const Outcome& outcome, const Outcome& notRemembered) {
            m_busy = false;
            done(outcome, notRemembered);
            runJobs();
        };
        const auto opened = [this, portNumber, device, finish](const Outcome& outcome) {
            const QString key = QStringLiteral("Com") + QString::number(portNumber);
            m_portNumber = static_cast<qint16>(portNumber);
            ++m_choice;
            m_portProblem.clear();
            m_watchedDevice = device;
            (void)emptyReceiveBuffer();
            // The save's kind and cause stay, so that a cause already told is not told again.
            Outcome notRemembered = Outcome::success();
            if (const Outcome remembered = SettingsStore::write(
                    StartupSettings::application, QStringLiteral("Ports"), key, device);
                remembered.failed()) {
                m_unrememberedDevices.insert(portNumber, device);
                notRemembered =
                    Outcome::failure(
                        remembered.kind(),
                        QStringLiteral("%1 (%2) is open and ready for this run. Only remembering "
                                       "the device for the next start failed, because %3")
                            .arg(key, device, remembered.description()))
                        .withCause(remembered.cause());
            } else {
                m_unrememberedDevices.remove(portNumber);
            }
            if (const Outcome saved =
                    StartupSettings::save(QLatin1String(StartupSettings::port.key), m_portNumber);
                saved.failed() && !notRemembered.failed())
                notRemembered = Outcome::failure(
                                    saved.kind(),
                                    QStringLiteral("%1 (%2) is open and ready. Only saving it as "
                                                   "the port for the next start failed, because %3")
                                        .arg(key, device, saved.description()))
                                    .withCause(saved.cause());
            finish(outcome, notRemembered);
        };
        const auto tryDevice = [this, portNumber, device, wasOpen, previousPort, finish, opened] {
            m_words.setPort(portNumber,
                            portTarget(StartupSettings::application, portNumber, device));
            openThen([this, wasOpen, previousPort, finish, opened](const Outcome& outcome) {
                if (!outcome.failed()) {
                    opened(outcome);
                    return;
                }
                m_words.setPort(previousPort,
                                portTarget(StartupSettings::application, previousPort,
                                           m_unrememberedDevices.value(previousPort)));
                if (!wasOpen) {
                    finish(outcome, Outcome::success());
                    return;
                }
                openThen([finish, outcome](const Outcome& back) {
                    finish(back.failed()
                               ? Outcome::failure(outcome.description() +
                                                  QStringLiteral("\n\nThe port open before could "
                                                                 "not be opened again: ") +
                                                  back.description())
                               : outcome,
                           Outcome::success());
                });
            });
        };
        if (!wasOpen) {
            tryDevice();
            return;
        }
        closeThen([finish, tryDevice](const Outcome& closed) {
            if (closed.failed())
                finish(closed, Outcome::success());
            else
                tryDevice();
        });
    });
}

void UnitLink::reopenChosenPort(const QString& device, std::function<void(const Outcome&)> result) {
    whenFree([this, device, result = std::move(result)] {
        if (m_line->state() != SerialControl::State::Closed || m_watchedDevice.isEmpty()) {
            result(m_line->isOpen() ? Outcome::success()
                                    : Outcome::failure(Outcome::Kind::NotOpen, {}));
            return;
        }
        // Exactly the device that was chosen, whatever [Ports] says by now, or its adapter
        // under the name it came back with.
        m_words.setPort(m_portNumber,
                        portTarget(StartupSettings::application, m_portNumber, device));
        const QString problem = m_portProblem;
        m_busy = true;
        openThen([this, device, result, problem](const Outcome& opened) {
            m_busy = false;
            if (opened.failed()) {
                // A quiet try names a new cause only where the open found one.
                if (m_words.notOpenCause().isEmpty())
                    m_portProblem = problem;
                else if (m_portProblem != problem)
                    emit openRetold(opened.description());
                result(opened);
            } else {
                m_watchedDevice = device;
                (void)emptyReceiveBuffer();
                result(opened);
                emit reopened();
            }
            runJobs();
        });
    });
}

void UnitLink::press(const QList<QByteArray>& frames, PressDone done) {
    whenFree([this, frames, done = std::move(done)] {
        for (qsizetype i = 0; i < frames.size(); ++i)
            if (const Outcome written = m_line->write(frames.at(i)); written.failed()) {
                if (written.kind() != Outcome::Kind::NotOpen)
                    m_portProblem = written.cause();
                done(m_words.writeFailed(written, m_line->isOpen()), i);
                return;
            }
        done(Outcome::success(), -1);
    });
}

bool UnitLink::hasOpen(const QString& device) const {
    return m_line->reaches(device);
}

void UnitLink::lookForLoss() {
    m_line->lookForLoss();
}

bool UnitLink::bringsBack(const QString& device) const {
    return !device.isEmpty() && bringsBack() && sameAwayDevice(m_watchedDevice, device);
}

bool UnitLink::bringsBack() const {
    return !m_line->isOpen() && m_portNumber >= 1 && !m_watchedDevice.isEmpty() && !m_leftHeld &&
           m_watch->opensByItself(m_watchedDevice);
}

QString UnitLink::keepsOff(const QString& device) const {
    if (device.isEmpty() || m_watchedDevice.isEmpty() || !sameAwayDevice(m_watchedDevice, device))
        return {};
    return keepsOff();
}

QString UnitLink::keepsOff() const {
    if (m_line->isOpen() || m_portNumber < 1 || m_watchedDevice.isEmpty())
        return {};
    const QString notIt = m_watch->notTheOneThatLeft(m_watchedDevice);
    if (notIt.isEmpty())
        return {};
    return QStringLiteral("the panel has ") + m_words.label() +
           QStringLiteral(" chosen, whose device left, and ") + notIt +
           QStringLiteral(". Nothing goes there until the port is chosen again in the panel.");
}

void UnitLink::tellSenderFailure(const QString& description) {
    emit senderFailed(description);
}

Outcome UnitLink::queue(Owner owner, const QList<QByteArray>& frames,
                        std::function<void(const Outcome&)> handed) {
    const Outcome queued =
        m_line->enqueue(owner, frames, [this, handed = std::move(handed)](const Outcome& outcome) {
            tellRoom();
            handed(outcome);
        });
    return m_words.writeFailed(queued, m_line->isOpen());
}

std::optional<QDateTime>
UnitLink::queueAtSecond(Owner owner, const std::function<QByteArray(const QDateTime&)>& frameFor,
                        std::function<void(const Outcome&)> handed) {
    return m_line->enqueueAtSecond(owner, frameFor,
                                   [this, handed = std::move(handed)](const Outcome& outcome) {
                                       tellRoom();
                                       handed(outcome);
                                   });
}

bool UnitLink::hasRoom() const {
    const bool room = m_line->bytesQueued() < queueLimit;
    m_roomWanted = m_roomWanted || !room;
    return room;
}

void UnitLink::tellRoom() {
    if (m_roomWanted && m_line->bytesQueued() < queueLimit) {
        m_roomWanted = false;
        emit roomAgain();
    }
}

void UnitLink::drain(Owner owner, std::function<void(const Outcome&)> done) {
    m_line->drain(owner, std::move(done));
}

void UnitLink::forget(Owner owner) {
    m_line->dropOwner(owner);
}

void UnitLink::onAnotherDevice(const QString& words) {
    m_portProblem = words;
    emit failed(m_words.anotherDevice(words));
}

void UnitLink::watchChosenPort() {
    m_watch = new PortWatch(
        [this] {
            return !m_busy && m_jobs.isEmpty() && m_line->state() == SerialControl::State::Closed;
        },
        [this] { return m_portNumber < 1 ? QString() : m_watchedDevice; },
        [this](const QString& device, std::function<void(const Outcome&)> result) {
            reopenChosenPort(device, std::move(result));
        },
        DeviceFiles::system(), this);
    connect(m_watch, &PortWatch::looked, this, &UnitLink::portStateChanged);
    connect(m_watch, &PortWatch::anotherDevice, this, &UnitLink::onAnotherDevice);
    // A connection that its server closed may be another client's now: only the operator takes
    // it back.
    connect(m_line, &SerialControl::lost, this, [this] {
        if (NetworkPort::namesNetworkPort(m_watchedDevice))
            m_watchedDevice.clear();
    });
}

void UnitLink::pauseWatch() {
    m_watch->pause();
}

void UnitLink::resumeWatch() {
    m_watch->resume();
}
