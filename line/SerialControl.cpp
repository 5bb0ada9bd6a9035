// SPDX-License-Identifier: MIT
#include "SerialControl.h"

#include "LineTiming.h"
#include "LineTransport.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <algorithm>

namespace {

// A line that holds bytes and takes none of them for this long has stopped.
constexpr qint64 stallUs = 2'000'000;
// A device server's close waits at most this long for the last bytes' time on the wire.
constexpr qint64 closeWireLimitUs = 2'000'000;
// How often a drain or a close looks at the line while it waits.
constexpr int lookEveryMs = 10;
// "time now" is placed this much later than the earliest it could land, for the timers' play.
constexpr qint64 landingMarginUs = 20'000;

int msUntil(qint64 fromUs, qint64 toUs) {
    return static_cast<int>(std::max<qint64>(0, (toUs - fromUs + 999) / 1000));
}

} // namespace

SerialControl::SerialControl(QObject* parent) : SerialControl(&LineTransport::forDevice, parent) {}

SerialControl::SerialControl(TransportFor transportFor, QObject* parent)
    : QObject(parent), m_transportFor(std::move(transportFor)),
      m_opener(QCoreApplication::applicationName()) {
    m_clock.start();
    m_feedTimer.setSingleShot(true);
    m_feedTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_feedTimer, &QTimer::timeout, this, &SerialControl::feed);
    m_lookTimer.setSingleShot(true);
    m_lookTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_lookTimer, &QTimer::timeout, this, &SerialControl::look);
    m_thereTimer.setSingleShot(true);
    m_thereTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_thereTimer, &QTimer::timeout, this, &SerialControl::lookWhetherThere);
    useTransportFor({});
}

SerialControl::~SerialControl() {
    // Whoever waits for a frame or a drain is gone with the control, or hears nothing.
    m_transport->disconnect(this);
}

void SerialControl::useTransportFor(const QString& device) {
    if (m_transport) {
        m_transport->disconnect(this);
        // What it holds of the device goes now, not once it is deleted: the lock among them.
        m_transport->close();
        m_transport->deleteLater();
    }
    m_transport = m_transportFor(device, m_opener, this);
    connect(m_transport, &LineTransport::opened, this, &SerialControl::onTransportOpened);
    // A loss between accesses: whoever uses the line tells it.
    connect(m_transport, &LineTransport::failed, this,
            [this](const QString& reason, qint64 unsent) {
                loseLine(reason, unsent, ToldBy::LostUntold);
            });
    connect(m_transport, &LineTransport::bytesTaken, this, [this] {
        seenThere();
        feed();
        look();
    });
}

bool SerialControl::isOpen() const {
    return m_state == State::Open && m_transport->isOpen();
}

bool SerialControl::reaches(const QString& device) const {
    return isOpen() && !device.isEmpty() && m_transport->reaches(device);
}

qint64 SerialControl::bytesQueued() const {
    if (m_state == State::Closed)
        return m_lostBytes;
    return m_queue.bytes() + m_transport->bytesWaiting();
}

qint64 SerialControl::bytesNotLeft(Owner owner) const {
    if (m_state == State::Closed)
        return 0;
    // What the system took but the wire has not had the time for is not known to have left.
    const qint64 onTheWire = LineTiming::bytesInUs(m_ledger.busyUs(nowUs()));
    const qint64 left = std::min(bytesLeft(), m_ledger.handed() - onTheWire);
    return m_queue.bytesOf(owner) + std::max<qint64>(0, m_ledger.end(owner).handed - left);
}

bool SerialControl::staysOursWhenLost() const {
    return m_transport->staysOursWhenLost();
}

QString SerialControl::openedPath() const {
    return isOpen() ? m_transport->openedPath() : QString();
}

void SerialControl::open(const QString& device) {
    if (m_state != State::Closed) {
        emit opened(
            Outcome::failure(Outcome::Kind::Refused, QStringLiteral("the port is already open")));
        return;
    }
    m_lostBytes = 0;
    m_device = device;
    useTransportFor(device);
    m_state = State::Opening;
    m_transport->open(device);
}

void SerialControl::onTransportOpened(const Outcome& outcome) {
    if (m_state != State::Opening)
        return;
    m_state = m_transport->isOpen() ? State::Open : State::Closed;
    if (m_state == State::Open) {
        m_ledger.start(nowUs());
        m_leftAtLastLook = 0;
        m_progressAtUs = nowUs();
    }
    emit opened(outcome);
}

void SerialControl::close() {
    if (m_state == State::Closed) {
        emit closed(Outcome::success());
        return;
    }
    if (m_state != State::Open) {
        emit closed(Outcome::failure(Outcome::Kind::Refused,
                                     QStringLiteral("the port is being opened or closed")));
        return;
    }
    m_state = State::Closing;
    m_closeStartedUs = nowUs();
    m_feedTimer.stop();
    const Outcome closing =
        Outcome::failure(Outcome::Kind::NotOpen, QStringLiteral("the port was closed"));
    failDrains(closing, false);
    tellDropped(m_queue.takeAll(), closing);
    m_leftAtLastLook = bytesLeft();
    m_progressAtUs = nowUs();
    look();
}

void SerialControl::finishClose() {
    // A stalled close drops what the driver still held with what was waiting here.
    const qint64 waiting = bytesInPort() > 0 ? m_ledger.notLeft(bytesInPort()) : 0;
    closePort();
    if (waiting > 0) {
        m_lostBytes = waiting;
        emit closed(Outcome::failure(Outcome::Kind::Unsent, {}).withUnsent(waiting));
        return;
    }
    emit closed(Outcome::success());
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
        return Outcome::failure(Outcome::Kind::NotOpen, {});
    const Outcome taken = m_transport->read(received, m_inputLength);
    if (!taken.failed())
        return taken;
    return accessFailure(taken.description());
}

Outcome SerialControl::write(const QByteArray& bytes) {
    if (!isOpen())
        return Outcome::failure(Outcome::Kind::NotOpen, {});
    // A write that finds the device gone closes the port: the loss counts what waited before it,
    // and the answer the write's own bytes.
    const qint64 waitingBefore = bytesInPort();
    const qint64 busyBefore = busyUs(waitingBefore);
    const Outcome written = m_transport->write(bytes);
    if (!written.failed()) {
        handed(everyone, bytes.size());
        // The queue's next frame now waits behind these bytes.
        if (!m_queue.isEmpty() && busyBefore <= FrameQueue::lowWaterUs)
            feed();
        return written;
    }
    // The device had gone, or went with the write: the bytes handed before it that had not left
    // go with it too.
    if (written.kind() == Outcome::Kind::DeviceLost) {
        const QString reason = written.description();
        return lossOf(reason, loseLine(reason, waitingBefore, ToldBy::Access) + bytes.size());
    }
    return accessFailure(written.description());
}

Outcome SerialControl::enqueue(Owner owner, const QList<QByteArray>& frames, Done done) {
    if (!isOpen())
        return Outcome::failure(Outcome::Kind::NotOpen, {});
    // Frames for an idle wire, with nothing queued to take turns with, go to the port at once.
    if (!m_feeding && m_queue.isEmpty() && m_transport->bytesWaiting() == 0) {
        if (const qint64 inPort = bytesInPort(); busyUs(inPort) <= FrameQueue::lowWaterUs) {
            handBatch({owner, frames, std::nullopt, std::move(done)}, inPort);
            if (!m_drains.isEmpty())
                look();
            return Outcome::success();
        }
    }
    m_queue.push({owner, frames, std::nullopt, std::move(done)});
    feed();
    return Outcome::success();
}

std::optional<QDateTime> SerialControl::enqueueAtSecond(
    Owner owner, const std::function<QByteArray(const QDateTime&)>& frameFor, Done done) {
    if (!isOpen())
        return std::nullopt;
    const QDateTime wallNow = QDateTime::currentDateTime();
    const qint64 now = nowUs();
    const qint64 frameUs = LineTiming::wireTimeUs(frameFor(wallNow).size());
    const qint64 aheadUs =
        busyUs() + LineTiming::wireTimeUs(m_queue.bytesOf(owner)) + frameUs + landingMarginUs;
    const qint64 wallMs = wallNow.toMSecsSinceEpoch();
    const qint64 secondMs = (wallMs + aheadUs / 1000 + 999) / 1000 * 1000;
    const QDateTime second = QDateTime::fromMSecsSinceEpoch(secondMs);
    m_queue.push({owner, {frameFor(second)}, now + (secondMs - wallMs) * 1000, std::move(done)});
    feed();
    return second;
}

void SerialControl::drain(Owner owner, Done done) {
    if (m_state != State::Open) {
        done(Outcome::success());
        return;
    }
    m_drains.append({owner, std::move(done)});
    look();
}

void SerialControl::whenHanded(Owner owner, Done done) {
    if (m_state != State::Open) {
        done(Outcome::success());
        return;
    }
    m_drains.append({owner, std::move(done), true});
    look();
}

void SerialControl::lookForLoss() {
    if (m_state == State::Open)
        m_transport->lookForLoss();
}

void SerialControl::dropOwner(Owner owner) {
    tellDropped(m_queue.takeOwner(owner), Outcome::failure(Outcome::Kind::Unsent, {}));
    m_ledger.forget(owner);
}

void SerialControl::tellDropped(QList<FrameQueue::Batch> batches, const Outcome& why) {
    for (FrameQueue::Batch& batch : batches)
        if (batch.done)
            batch.done(why);
}

qint64 SerialControl::nowUs() const {
    return m_clock.nsecsElapsed() / 1000;
}

qint64 SerialControl::busyUs() const {
    return busyUs(bytesInPort());
}

qint64 SerialControl::busyUs(qint64 inPort) const {
    return std::max(m_ledger.busyUs(nowUs()), LineTiming::wireTimeUs(inPort));
}

qint64 SerialControl::bytesInPort() const {
    return m_transport->bytesWaiting() + std::max<qint64>(0, m_transport->bytesInSystem());
}

qint64 SerialControl::bytesLeft() const {
    return m_ledger.handed() - bytesHeld();
}

qint64 SerialControl::bytesHeld() const {
    return bytesInPort() + m_transport->bytesUnacknowledged();
}

void SerialControl::handed(Owner owner, qint64 bytes) {
    const qint64 now = nowUs();
    // Bytes given to a line that held none start its clock of progress afresh.
    if (bytesHeld() <= bytes)
        m_progressAtUs = now;
    m_ledger.hand(owner, bytes, now);
    lookWhenWireFree();
}

void SerialControl::seenThere() {
    m_ledger.seen(nowUs());
}

void SerialControl::lookWhenWireFree() {
    // A millisecond past the wire's time, so that the look comes after the last byte's.
    m_thereTimer.start(msUntil(nowUs(), m_ledger.wireFreeAtUs()) + 1);
}

void SerialControl::lookWhetherThere() {
    if (m_state != State::Open)
        return;
    if (m_transport->knownGone()) {
        m_transport->lookForLoss();
        return;
    }
    seenThere();
    if (m_ledger.dueSinceSeen())
        lookWhenWireFree();
}

void SerialControl::feed() {
    if (m_feeding) {
        m_feedAgain = true;
        return;
    }
    const QScopedValueRollback feeding(m_feeding, true);
    do {
        m_feedAgain = false;
        while (m_state == State::Open && !m_queue.isEmpty()) {
            // Bytes the system has not taken yet: bytesTaken() comes back here.
            if (m_transport->bytesWaiting() > 0)
                break;
            const qint64 now = nowUs();
            const qint64 inPort = bytesInPort();
            const FrameQueue::Step step = m_queue.next(now, busyUs(inPort));
            if (step.action == FrameQueue::Step::Action::Hand) {
                handBatch(m_queue.take(step.index), inPort);
                continue;
            }
            if (step.action == FrameQueue::Step::Action::Missed) {
                FrameQueue::Batch missed = m_queue.take(step.index);
                if (missed.done)
                    missed.done(Outcome::failure(Outcome::Kind::Missed, {}));
                continue;
            }
            if (step.action == FrameQueue::Step::Action::Wait)
                m_feedTimer.start(msUntil(now, step.untilUs));
            break;
        }
    } while (m_feedAgain);
    // A wait for frames to reach the port ends with their handing.
    if (!m_drains.isEmpty())
        look();
}

void SerialControl::handBatch(FrameQueue::Batch batch, qint64 inPort) {
    for (qsizetype i = 0; i < batch.frames.size(); ++i) {
        const QByteArray& frame = batch.frames.at(i);
        // A write that finds the device gone closes the port; the frame goes back to the queue,
        // so the loss counts what waited before it and the queue the frame.
        const qint64 waitingBefore = i == 0 ? inPort : bytesInPort();
        const Outcome written = m_transport->write(frame);
        if (!written.failed()) {
            handed(batch.owner, frame.size());
            continue;
        }
        if (written.kind() != Outcome::Kind::DeviceLost) {
            // Refused, and the line goes on: this batch does not go.
            if (batch.done)
                batch.done(Outcome::failure(Outcome::Kind::Refused, written.description()));
            return;
        }
        // The device went with the write: the frames not written are lost with the line.
        batch.frames.remove(0, i);
        m_queue.pushFront(std::move(batch));
        loseLine(written.description(), waitingBefore, ToldBy::LostUntold);
        return;
    }
    if (batch.done)
        batch.done(Outcome::success());
}

void SerialControl::lookLater() {
    // A drain whose bytes are due off the wire before the next look's interval is over is looked
    // at once their time is up: a one-shot sender waits for its frame's own time, not longer.
    const qint64 now = nowUs();
    qint64 atUs = now + lookEveryMs * 1000;
    for (const Drain& drain : std::as_const(m_drains))
        if (const qint64 freeAtUs = m_ledger.end(drain.owner).wireFreeAtUs;
            !drain.toPort && freeAtUs > now)
            atUs = std::min(atUs, freeAtUs);
    const int inMs = msUntil(now, atUs);
    if (!m_lookTimer.isActive() || m_lookTimer.remainingTime() > inMs)
        m_lookTimer.start(inMs);
}

bool SerialControl::drained(const Drain& drain) const {
    const Owner owner = drain.owner;
    if (drain.toPort)
        return owner == everyone ? m_queue.isEmpty() : !m_queue.holds(owner);
    if (owner == everyone ? !m_queue.isEmpty() : m_queue.holds(owner))
        return false;
    const ByteLedger::End end = m_ledger.end(owner);
    return bytesLeft() >= end.handed && nowUs() >= end.wireFreeAtUs;
}

bool SerialControl::stalled() {
    const qint64 left = bytesLeft();
    const qint64 now = nowUs();
    if (left >= m_ledger.handed() || left > m_leftAtLastLook) {
        m_leftAtLastLook = left;
        m_progressAtUs = now;
        return false;
    }
    return now - m_progressAtUs >= stallUs;
}

void SerialControl::look() {
    if (m_state == State::Closing) {
        const qint64 now = nowUs();
        bool wireDone = true;
        if (const qint64 lastWriteBytes = m_ledger.lastWriteBytes();
            m_transport->closeWaitsForTheWire() && lastWriteBytes > 0) {
            // A server may drop what it has not yet passed to the line when the client goes:
            // give the last bytes their time on the wire first, and a close or reset by the
            // server the time to arrive.
            const qint64 lastWriteUs = LineTiming::wireTimeUs(lastWriteBytes) + 1000;
            const qint64 wireLeftUs =
                std::max<qint64>(0, m_ledger.wireFreeAtUs() - m_closeStartedUs) + 1000;
            wireDone = now - m_closeStartedUs >=
                       std::min(std::max(lastWriteUs, wireLeftUs), closeWireLimitUs);
        }
        const bool portEmpty = bytesInPort() == 0;
        if ((portEmpty && wireDone) || stalled())
            finishClose();
        else
            lookLater();
        return;
    }
    if (m_state != State::Open || m_drains.isEmpty())
        return;
    // A drain ends on a line still there: a loss while its frames had their time on the wire is
    // told to it instead, as the look once the wire is free tells it.
    const auto offTheWire = [this](const Drain& drain) { return !drain.toPort && drained(drain); };
    if (std::any_of(m_drains.cbegin(), m_drains.cend(), offTheWire) && m_transport->knownGone()) {
        m_transport->lookForLoss();
        if (m_state != State::Open)
            return;
    }
    QList<Drain> done;
    for (qsizetype i = 0; i < m_drains.size();) {
        if (drained(m_drains.at(i)))
            done.append(m_drains.takeAt(i));
        else
            ++i;
    }
    if (!m_drains.isEmpty()) {
        if (stalled())
            failDrains(Outcome::failure(Outcome::Kind::Unsent, {}), true);
        else
            lookLater();
    }
    for (const Drain& drain : done) {
        if (drain.owner != everyone && !drain.toPort)
            m_ledger.forget(drain.owner);
        drain.done(Outcome::success());
    }
}

void SerialControl::failDrains(const Outcome& outcome, bool dropFrames) {
    const QList<Drain> drains = std::exchange(m_drains, {});
    for (const Drain& drain : drains) {
        Outcome told = outcome;
        if (dropFrames) {
            QList<FrameQueue::Batch> dropped =
                drain.owner == everyone ? m_queue.takeAll() : m_queue.takeOwner(drain.owner);
            qint64 unsent = 0;
            for (const FrameQueue::Batch& batch : dropped)
                unsent += batch.bytes();
            const ByteLedger::End end = m_ledger.end(drain.owner);
            const qint64 held = std::max<qint64>(0, end.handed - bytesLeft());
            told = Outcome::failure(Outcome::Kind::Unsent, {}).withUnsent(unsent).withHeld(held);
            tellDropped(std::move(dropped), told);
        }
        drain.done(told);
    }
}

qint64 SerialControl::loseLine(const QString& reason, qint64 held, ToldBy toldBy) {
    if (m_state == State::Closed)
        return m_lostBytes;
    const bool closing = m_state == State::Closing;
    qint64 lostBytes = m_ledger.notLeft(held);
    // Lost while the last write's time was being given: that write is not known to have gone.
    if (closing && m_transport->closeWaitsForTheWire())
        lostBytes = std::max(lostBytes, m_ledger.lastWriteBytes());
    m_lostBytes = lostBytes;
    const qint64 queued = m_queue.bytes();
    closePort();
    m_feedTimer.stop();
    tellOwnersLost(reason, lostBytes);
    if (closing) {
        emit closed(lossOf(reason, lostBytes));
        return lostBytes;
    }
    emit lost();
    if (toldBy == ToldBy::LostUntold)
        emit lostUntold(lossOf(reason, lostBytes + queued));
    return lostBytes;
}

void SerialControl::tellOwnersLost(const QString& reason, qint64 lostBytes) {
    const QList<Drain> drains = std::exchange(m_drains, {});
    const QList<FrameQueue::Batch> batches = m_queue.takeAll();
    QHash<Owner, qint64> queued;
    for (const FrameQueue::Batch& batch : batches)
        queued[batch.owner] += batch.bytes();
    m_ledger.forgetOwners();
    for (const FrameQueue::Batch& batch : batches)
        if (batch.done)
            batch.done(lossOf(reason, lostBytes + queued.value(batch.owner)));
    for (const Drain& drain : drains) {
        qint64 ownersQueued = 0;
        for (auto it = queued.cbegin(); it != queued.cend(); ++it)
            if (drain.owner == everyone || it.key() == drain.owner)
                ownersQueued += it.value();
        drain.done(lossOf(reason, lostBytes + ownersQueued));
    }
}

Outcome SerialControl::lossOf(const QString& reason, qint64 unsent) {
    return Outcome::failure(Outcome::Kind::DeviceLost, reason).withUnsent(unsent);
}

void SerialControl::closePort() {
    m_transport->close();
    m_state = State::Closed;
    m_lookTimer.stop();
    m_thereTimer.stop();
}

Outcome SerialControl::accessFailure(const QString& reason) {
    if (m_transport->isOpen())
        return Outcome::failure(Outcome::Kind::Refused, reason);
    // The device went with the access: the line is lost, as isOpen() says.
    return lossOf(reason, loseLine(reason, bytesHeld(), ToldBy::Access));
}
