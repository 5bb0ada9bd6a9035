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
#include <utility>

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

UnitLink::UnitLink(QObject* parent) : UnitLink(DeviceFiles::system(), parent) {}

UnitLink::UnitLink(const DeviceFiles& files, QObject* parent)
    : QObject(parent), m_line(new SerialControl(this)), m_words(PanelWords::wayBack()) {
    m_line->setObjectName(QStringLiteral("MSComm1"));
    m_line->setOpener(QStringLiteral("vx731k-panel"));
    m_port.recovers = true;
    connect(m_line, &SerialControl::lostUntold, this, &UnitLink::onLostUntold);
    watchChosenPort(files);
}

void UnitLink::onLostUntold(const Outcome& loss) {
    m_portProblem = loss.cause();
    // Told at once when bytes went with it, else at the next press.
    if (loss.unsent() > 0)
        emit failed(m_words.lost(m_port, loss).description());
    else
        m_port.untoldLoss = loss;
}

bool UnitLink::isOpen() const {
    return m_line->isOpen();
}

QString UnitLink::openDevice() const {
    return m_line->isOpen() ? m_line->device() : QString();
}

QString UnitLink::portLabel() const {
    return m_words.label(m_port);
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

// A job that waits for the line (an open, a close) holds it as its task until it has ended; the
// jobs after it stay queued meanwhile. A job that shows a box runs the event loop, and what
// arrives then runs inside it once the line is free: behind everything that came before it.
void UnitLink::runJobs() {
    while (m_task == Task::None && !m_jobs.isEmpty())
        m_jobs.dequeue()();
}

// Before the task tells its end, which may show a box: what comes meanwhile runs then.
void UnitLink::endTask() {
    m_task = Task::None;
}

void UnitLink::closeThen(std::function<void(const Outcome& closed)> then) {
    once(m_line, &SerialControl::closed, this,
         [this, then = std::move(then)](const Outcome& closed) {
             const Outcome told = m_words.closed(m_port, closed);
             if (!closed.failed())
                 m_port.untoldLoss.reset();
             then(told);
         });
    m_line->close();
}

void UnitLink::openThen(std::function<void(const Outcome& opened)> then) {
    if (const Outcome refused = m_words.prepareOpen(m_port); refused.failed()) {
        m_portProblem = m_port.notOpenCause;
        then(refused);
        return;
    }
    const QString device = m_port.device;
    m_port.recovers = m_watch->opensByItself(device);
    once(m_line, &SerialControl::opened, this,
         [this, device, then = std::move(then)](const Outcome& opened) {
             if (m_line->isOpen()) {
                 m_watch->remember(device, m_line->openedPath());
                 m_port.recovers = m_watch->opensByItself(device);
             }
             // An exclusive hold that nobody holds does not go by itself.
             m_leftHeld = opened.kind() == Outcome::Kind::ExclusiveLeft;
             if (!opened.failed()) {
                 m_portProblem.clear();
                 then(opened);
                 return;
             }
             const Outcome told = m_words.openFailed(m_port, opened, m_line->isOpen());
             m_portProblem = m_port.notOpenCause.isEmpty() ? told.cause() : m_port.notOpenCause;
             then(told);
         });
    m_line->open(device);
}

void UnitLink::setWordedPort(int portNumber, const QString& device) {
    m_port.number = portNumber;
    m_port.target = portTarget(StartupSettings::application, portNumber, device);
}

Outcome UnitLink::writeFailed(const Outcome& failed) {
    const Outcome told = m_words.writeFailed(m_port, failed, m_line->isOpen());
    if (failed.kind() == Outcome::Kind::NotOpen)
        m_port.untoldLoss.reset();
    return told;
}

QList<Outcome> UnitLink::emptyReceiveBuffer() {
    QList<Outcome> steps{m_line->setInputLength(0)};
    QByteArray receivedBeforeNow;
    steps << m_words.readFailed(m_port, m_line->read(receivedBeforeNow), m_line->isOpen());
    return steps;
}

void UnitLink::choosePort(qint16 portNumber, PortChoiceDone done) {
    whenFree([this, portNumber, done = std::move(done)] {
        m_task = Task::ChoosingPort;
        m_portChoice = ChoiceUnderWay{{}, done};
        m_portNumber = portNumber;
        ++m_choice;
        m_watch->forget();
        if (!m_line->isOpen()) {
            openChosenPort();
            return;
        }
        closeThen([this](const Outcome& closed) {
            m_portChoice->choice.beforeOpen << closed;
            openChosenPort();
        });
    });
}

void UnitLink::openChosenPort() {
    setWordedPort(m_portNumber, m_unrememberedDevices.value(m_portNumber));
    m_portProblem.clear();
    openThen([this](const Outcome& opened) {
        // Before the box, which the watch closes once this device is back.
        m_watchedDevice = m_line->device();
        m_namedDevice = m_watchedDevice;
        m_portChoice->choice.opened = opened;
        if (!opened.failed())
            m_portChoice->choice.afterOpen = emptyReceiveBuffer();
        const ChoiceUnderWay ended = *std::exchange(m_portChoice, std::nullopt);
        endTask();
        ended.done(ended.choice);
        runJobs();
    });
}

Outcome UnitLink::savePort() const {
    const Outcome saved =
        StartupSettings::save(QLatin1String(StartupSettings::port.key), m_portNumber);
    if (!saved.failed())
        return saved;
    return Outcome::failure(saved.kind(),
                            QStringLiteral("%1 is open and ready. Only saving it as the port for "
                                           "the next start failed, because %2")
                                .arg(m_words.label(m_port), saved.description()))
        .withCause(saved.cause());
}

void UnitLink::openStoredPort(qint16 portNumber, PortChoiceDone done) {
    choosePort(portNumber, std::move(done));
}

void UnitLink::useDevice(int portNumber, const QString& device, DeviceDone done) {
    whenFree([this, portNumber, device, done = std::move(done)] {
        m_task = Task::UsingDevice;
        m_deviceUse = DeviceUse{portNumber, device, m_line->isOpen(),
                                static_cast<qint16>(m_port.number), done};
        if (!m_deviceUse->wasOpen) {
            tryDevice();
            return;
        }
        closeThen([this](const Outcome& closed) {
            if (closed.failed())
                endDeviceUse(closed, Outcome::success());
            else
                tryDevice();
        });
    });
}

void UnitLink::tryDevice() {
    setWordedPort(m_deviceUse->portNumber, m_deviceUse->device);
    openThen([this](const Outcome& outcome) {
        if (outcome.failed())
            deviceRefused(outcome);
        else
            deviceOpened(outcome);
    });
}

void UnitLink::deviceOpened(const Outcome& outcome) {
    const int portNumber = m_deviceUse->portNumber;
    const QString device = m_deviceUse->device;
    m_portNumber = static_cast<qint16>(portNumber);
    ++m_choice;
    m_portProblem.clear();
    m_watchedDevice = device;
    m_namedDevice = device;
    (void)emptyReceiveBuffer();
    Outcome notRemembered = rememberDevice(portNumber, device);
    if (const Outcome saved = savePort(); saved.failed() && !notRemembered.failed())
        notRemembered = saved;
    endDeviceUse(outcome, notRemembered);
}

Outcome UnitLink::rememberDevice(int portNumber, const QString& device) {
    const QString key = QStringLiteral("Com") + QString::number(portNumber);
    const Outcome remembered =
        SettingsStore::write(StartupSettings::application, QStringLiteral("Ports"), key, device);
    if (!remembered.failed()) {
        m_unrememberedDevices.remove(portNumber);
        return remembered;
    }
    m_unrememberedDevices.insert(portNumber, device);
    // The save's kind and cause stay, so that a cause already told is not told again.
    return Outcome::failure(remembered.kind(),
                            QStringLiteral("%1 (%2) is open and ready for this run. Only "
                                           "remembering the device for the next start failed, "
                                           "because %3")
                                .arg(key, device, remembered.description()))
        .withCause(remembered.cause());
}

void UnitLink::deviceRefused(const Outcome& outcome) {
    const qint16 previousPort = m_deviceUse->previousPort;
    setWordedPort(previousPort, m_unrememberedDevices.value(previousPort));
    if (!m_deviceUse->wasOpen) {
        endDeviceUse(outcome, Outcome::success());
        return;
    }
    openThen([this, outcome](const Outcome& back) {
        endDeviceUse(back.failed()
                         ? Outcome::failure(outcome.description() +
                                            QStringLiteral("\n\nThe port open before "
                                                           "could not be opened again: ") +
                                            back.description())
                         : outcome,
                     Outcome::success());
    });
}

void UnitLink::endDeviceUse(const Outcome& outcome, const Outcome& notRemembered) {
    const DeviceDone done = std::exchange(m_deviceUse, std::nullopt)->done;
    endTask();
    done(outcome, notRemembered);
    runJobs();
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
        setWordedPort(m_portNumber, device);
        m_task = Task::Reopening;
        m_reopen = ReopenUnderWay{device, m_portProblem, result};
        openThen([this](const Outcome& opened) { endReopen(opened); });
    });
}

void UnitLink::endReopen(const Outcome& opened) {
    const ReopenUnderWay ended = *std::exchange(m_reopen, std::nullopt);
    endTask();
    if (opened.failed()) {
        // A quiet try names a new cause only where the open found one.
        if (m_port.notOpenCause.isEmpty())
            m_portProblem = ended.problem;
        else if (m_portProblem != ended.problem)
            emit openRetold(opened.description());
        ended.result(opened);
    } else {
        m_watchedDevice = ended.device;
        (void)emptyReceiveBuffer();
        ended.result(opened);
        emit reopened();
    }
    runJobs();
}

void UnitLink::press(const QList<QByteArray>& frames, PressDone done) {
    whenFree([this, frames, done = std::move(done)] {
        for (qsizetype i = 0; i < frames.size(); ++i)
            if (const Outcome written = m_line->write(frames.at(i)); written.failed()) {
                if (written.kind() != Outcome::Kind::NotOpen)
                    m_portProblem = written.cause();
                done(writeFailed(written), i);
                return;
            }
        done(Outcome::success(), -1);
    });
}

bool UnitLink::hasOpen(const QString& device) const {
    return m_line->reaches(device);
}

// The device the watch follows, or the name the port was opened by before the watch followed
// its device to another name.
bool UnitLink::namesThePort(const QString& device) const {
    return sameAwayDevice(m_watchedDevice, device) ||
           (!m_namedDevice.isEmpty() && sameAwayDevice(m_namedDevice, device));
}

bool UnitLink::hasFollowed(const QString& device) const {
    return !device.isEmpty() && m_line->isOpen() && !m_namedDevice.isEmpty() &&
           m_line->device() != m_namedDevice && sameAwayDevice(m_namedDevice, device);
}

void UnitLink::lookForLoss() {
    m_line->lookForLoss();
}

bool UnitLink::bringsBack(const QString& device) const {
    return !device.isEmpty() && bringsBack() && namesThePort(device);
}

bool UnitLink::bringsBack() const {
    return !m_line->isOpen() && m_portNumber >= 1 && !m_watchedDevice.isEmpty() && !m_leftHeld &&
           m_watch->opensByItself(m_watchedDevice);
}

QString UnitLink::keepsOff(const QString& device) const {
    if (device.isEmpty() || m_watchedDevice.isEmpty() || !namesThePort(device))
        return {};
    return keepsOff();
}

QString UnitLink::keepsOff() const {
    if (m_line->isOpen() || m_portNumber < 1 || m_watchedDevice.isEmpty())
        return {};
    const QString notIt = m_watch->notTheOneThatLeft(m_watchedDevice);
    if (notIt.isEmpty())
        return {};
    return QStringLiteral("the panel has ") + m_words.label(m_port) +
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
    return writeFailed(queued);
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

qint64 UnitLink::bytesNotLeft(Owner owner) const {
    return m_line->bytesNotLeft(owner);
}

void UnitLink::forget(Owner owner) {
    m_line->dropOwner(owner);
}

void UnitLink::onAnotherDevice(const QString& words) {
    m_portProblem = words;
    emit failed(m_words.anotherDevice(m_port, words));
}

void UnitLink::watchChosenPort(const DeviceFiles& files) {
    m_watch = new PortWatch(
        [this] {
            return m_task == Task::None && m_jobs.isEmpty() &&
                   m_line->state() == SerialControl::State::Closed;
        },
        [this] { return m_portNumber < 1 ? QString() : m_watchedDevice; },
        [this](const QString& device, std::function<void(const Outcome&)> result) {
            reopenChosenPort(device, std::move(result));
        },
        files, this);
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
