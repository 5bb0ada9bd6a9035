// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QtGlobal>
#include <deque>
#include <functional>
#include <optional>

// The frames waiting for the line, with whose they are. The owners take turns: the next batch
// is the first of the owner after the one that went last, so one owner's backlog holds up
// another's frames by at most a batch each. Each owner's batches leave in the order they came,
// a batch whole and back to back. A batch that is to land at a moment (the time preset of
// "time now") leaves so that its last byte reaches the unit then, out of turn, with its owner's
// batches ahead of it; the others go around it, and its owner keeps its turn meanwhile, so
// what it queued after the moment follows it. It only decides; the line hands the batches over.
class FrameQueue {
public:
    using Owner = quint64;

    struct Batch {
        Owner owner = 0;
        QList<QByteArray> frames;
        // When the batch's last byte is to leave the wire, on the line's clock; none for a
        // batch that goes as soon as the wire is free.
        std::optional<qint64> landAtUs;
        // Told once: success when the batch was handed to the port, else why it never will be.
        std::function<void(const Outcome& outcome)> done;

        qint64 bytes() const;
        qint64 wireTimeUs() const;
    };

    // What the line does next, given the time now and how long the wire stays busy with the
    // bytes already handed.
    struct Step {
        enum class Action { Idle, Hand, Wait, Missed } action = Action::Idle;
        qsizetype index = -1; // the batch to hand or to give up, for Hand and Missed
        qint64 untilUs = 0;   // when to look again, for Wait
    };

    // A batch is handed once the bytes ahead of it have this little of their time on the wire
    // left, so that the wire runs without a gap and holds no more than one frame ahead.
    static constexpr qint64 lowWaterUs = 2000;

    void push(Batch batch);
    // Back at the head of the queue, ahead of everything.
    void pushFront(Batch batch);
    Step next(qint64 nowUs, qint64 busyUs) const;
    // The batch out of the queue; the turn passes on when it was its owner's.
    Batch take(qsizetype index);
    // Every batch of the owner, or of everybody, out of the queue in their order.
    QList<Batch> takeOwner(Owner owner);
    QList<Batch> takeAll();

    bool isEmpty() const { return m_batches.empty(); }
    bool holds(Owner owner) const { return m_owners.contains(owner); }
    qint64 bytes() const { return m_bytes; }
    qint64 bytesOf(Owner owner) const { return m_owners.value(owner).bytes; }

private:
    Step nextAroundMoments(qint64 nowUs, qint64 busyUs) const;
    // Where the owner's first batch is in the queue, for an owner with batches here.
    qsizetype firstOf(Owner owner) const;
    bool waitsForAMoment(Owner owner) const { return m_owners.value(owner).landings > 0; }
    void count(const Batch& batch, int sign);

    std::deque<Batch> m_batches;
    qint64 m_bytes = 0;
    struct Share {
        qint64 bytes = 0;
        qsizetype batches = 0;
        qsizetype landings = 0;
    };
    QHash<Owner, Share> m_owners; // only owners with batches here
    // The owners with batches here, the one whose turn it is first.
    QList<Owner> m_turns;
    qsizetype m_landings = 0;
};
