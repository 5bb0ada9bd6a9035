// SPDX-License-Identifier: MIT
#include "FrameQueue.h"

#include "LineTiming.h"

#include <algorithm>
#include <limits>

qint64 FrameQueue::Batch::bytes() const {
    qint64 total = 0;
    for (const QByteArray& frame : frames)
        total += frame.size();
    return total;
}

qint64 FrameQueue::Batch::wireTimeUs() const {
    return LineTiming::wireTimeUs(bytes());
}

void FrameQueue::count(const Batch& batch, int sign) {
    const qint64 bytes = sign * batch.bytes();
    m_bytes += bytes;
    Share& share = m_owners[batch.owner];
    share.bytes += bytes;
    share.batches += sign;
    if (batch.landAtUs) {
        share.landings += sign;
        m_landings += sign;
    }
    if (share.batches == 0) {
        m_owners.remove(batch.owner);
        m_turns.removeOne(batch.owner);
    }
}

void FrameQueue::push(Batch batch) {
    // A new owner's turn comes after those of the owners already waiting.
    if (!m_owners.contains(batch.owner))
        m_turns.append(batch.owner);
    m_batches.push_back(std::move(batch));
    count(m_batches.back(), 1);
}

void FrameQueue::pushFront(Batch batch) {
    m_turns.removeOne(batch.owner);
    m_turns.prepend(batch.owner);
    m_batches.push_front(std::move(batch));
    count(m_batches.front(), 1);
}

qsizetype FrameQueue::firstOf(Owner owner) const {
    const auto first = std::find_if(m_batches.cbegin(), m_batches.cend(),
                                    [owner](const Batch& batch) { return batch.owner == owner; });
    return first - m_batches.cbegin();
}

FrameQueue::Step FrameQueue::next(qint64 nowUs, qint64 busyUs) const {
    if (m_batches.empty())
        return {};
    if (m_landings > 0)
        return nextAroundMoments(nowUs, busyUs);
    if (busyUs > lowWaterUs)
        return {Step::Action::Wait, -1, nowUs + busyUs - lowWaterUs};
    return {Step::Action::Hand, firstOf(m_turns.first()), 0};
}

FrameQueue::Step FrameQueue::nextAroundMoments(qint64 nowUs, qint64 busyUs) const {
    constexpr qint64 never = std::numeric_limits<qint64>::max();
    qint64 slotStartUs = never;
    for (const Batch& batch : m_batches)
        if (batch.landAtUs)
            slotStartUs = std::min(slotStartUs, *batch.landAtUs - batch.wireTimeUs());

    // The first batch of each owner, in their turns: only it may go. The owners that wait for
    // a moment go first, so the moment is not missed for frames of theirs that must leave
    // before it.
    QList<qsizetype> firsts;
    for (const Owner owner : m_turns)
        firsts.append(firstOf(owner));
    std::stable_partition(firsts.begin(), firsts.end(),
                          [&](qsizetype i) { return waitsForAMoment(m_batches[i].owner); });

    const qint64 freeAtUs = nowUs + busyUs;
    qint64 lookAgainUs = never;
    for (const qsizetype i : firsts) {
        const Batch& batch = m_batches[i];
        if (batch.landAtUs) {
            const qint64 startUs = *batch.landAtUs - batch.wireTimeUs();
            // A frame that would land more than its own time late no longer names its moment.
            if (freeAtUs > startUs + batch.wireTimeUs())
                return {Step::Action::Missed, i, 0};
            if (freeAtUs >= startUs)
                return {Step::Action::Hand, i, 0};
            lookAgainUs = std::min(lookAgainUs, startUs);
            continue;
        }
        if (busyUs > lowWaterUs) {
            lookAgainUs = std::min(lookAgainUs, freeAtUs - lowWaterUs);
            continue;
        }
        // Others' frames go around a moment only where they leave the wire before it.
        if (!waitsForAMoment(batch.owner) && freeAtUs + batch.wireTimeUs() > slotStartUs) {
            lookAgainUs = std::min(lookAgainUs, slotStartUs);
            continue;
        }
        return {Step::Action::Hand, i, 0};
    }
    if (lookAgainUs == never)
        return {};
    return {Step::Action::Wait, -1, lookAgainUs};
}

FrameQueue::Batch FrameQueue::take(qsizetype index) {
    Batch batch = std::move(m_batches[index]);
    m_batches.erase(m_batches.begin() + index);
    // What goes for a moment goes out of turn: its owner keeps its place.
    const bool inTurn = !waitsForAMoment(batch.owner);
    count(batch, -1);
    if (inTurn && m_owners.contains(batch.owner)) {
        m_turns.removeOne(batch.owner);
        m_turns.append(batch.owner);
    }
    return batch;
}

QList<FrameQueue::Batch> FrameQueue::takeOwner(Owner owner) {
    QList<Batch> taken;
    for (auto it = m_batches.begin(); it != m_batches.end();) {
        if (it->owner == owner) {
            taken.append(std::move(*it));
            it = m_batches.erase(it);
        } else {
            ++it;
        }
    }
    for (const Batch& batch : taken)
        count(batch, -1);
    return taken;
}

QList<FrameQueue::Batch> FrameQueue::takeAll() {
    QList<Batch> taken;
    for (Batch& batch : m_batches)
        taken.append(std::move(batch));
    m_batches.clear();
    m_bytes = 0;
    m_owners.clear();
    m_turns.clear();
    m_landings = 0;
    return taken;
}
