// SPDX-License-Identifier: MIT
#include "FrameQueue.h"

#include "LineTiming.h"

#include <QSet>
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
    if (share.batches == 0)
        m_owners.remove(batch.owner);
    if (batch.landAtUs)
        m_landings += sign;
}

void FrameQueue::push(Batch batch) {
    m_batches.push_back(std::move(batch));
    count(m_batches.back(), 1);
}

void FrameQueue::pushFront(Batch batch) {
    m_batches.push_front(std::move(batch));
    count(m_batches.front(), 1);
}

FrameQueue::Step FrameQueue::next(qint64 nowUs, qint64 busyUs) const {
    if (m_batches.empty())
        return {};
    if (m_landings > 0)
        return nextAroundMoments(nowUs, busyUs);
    // Without a moment to keep, the queue is first come, first served.
    if (busyUs > lowWaterUs)
        return {Step::Action::Wait, -1, nowUs + busyUs - lowWaterUs};
    return {Step::Action::Hand, 0, 0};
}

FrameQueue::Step FrameQueue::nextAroundMoments(qint64 nowUs, qint64 busyUs) const {
    constexpr qint64 never = std::numeric_limits<qint64>::max();
    // The owners that wait for a moment: their batches go first, so the moment is not missed
    // for frames of theirs that must leave before it.
    QSet<Owner> landing;
    qint64 slotStartUs = never;
    for (const Batch& batch : m_batches)
        if (batch.landAtUs) {
            landing.insert(batch.owner);
            slotStartUs = std::min(slotStartUs, *batch.landAtUs - batch.wireTimeUs());
        }

    // The first batch of each owner: only it may go.
    QList<qsizetype> firsts;
    QSet<Owner> seen;
    for (qsizetype i = 0; i < qsizetype(m_batches.size()); ++i)
        if (!seen.contains(m_batches[i].owner)) {
            seen.insert(m_batches[i].owner);
            firsts.append(i);
        }
    std::stable_partition(firsts.begin(), firsts.end(),
                          [&](qsizetype i) { return landing.contains(m_batches[i].owner); });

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
        if (!landing.contains(batch.owner) && freeAtUs + batch.wireTimeUs() > slotStartUs) {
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
    count(batch, -1);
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
    m_landings = 0;
    return taken;
}
