// SPDX-License-Identifier: MIT
// The queue's choice of the next batch, on its own: the line's clock and the wire are played
// here as SerialControl plays them, one batch handed whenever the queue says so.
#include "line/FrameQueue.h"
#include "line/LineTiming.h"

#include <QTest>

namespace {

using Owner = FrameQueue::Owner;

// One owner's batches as queued: so many single frames, or one batch of two frames (SEND
// DATA), or a frame to land at a moment.
struct Queued {
    Owner owner = 0;
    int batches = 1;
    int framesEach = 1;
    std::optional<qint64> landAtUs = std::nullopt;
};

// A frame of six bytes, as most of the unit's are, that names its owner and its place in the
// owner's order.
QByteArray frameOf(Owner owner, int serial) {
    return QByteArray(1, char('A' + owner - 1)) + QByteArray::number(serial).rightJustified(5, '0');
}

struct Handed {
    Owner owner = 0;
    QList<QByteArray> frames;
    bool timed = false;
};

class Line {
public:
    void queue(const Queued& queued) {
        for (int i = 0; i < queued.batches; ++i) {
            FrameQueue::Batch batch;
            batch.owner = queued.owner;
            for (int f = 0; f < queued.framesEach; ++f)
                batch.frames << frameOf(queued.owner, m_serials[queued.owner]++);
            batch.landAtUs = queued.landAtUs;
            m_queue.push(std::move(batch));
        }
    }

    // Plays the line until the queue is empty or stops: what it handed, in order. A batch
    // that missed its moment is given up, as the line gives it up, and counted in missed().
    QList<Handed> run() {
        QList<Handed> handed;
        while (!m_queue.isEmpty()) {
            const qint64 busyUs = std::max<qint64>(0, m_wireFreeAtUs - m_nowUs);
            const FrameQueue::Step step = m_queue.next(m_nowUs, busyUs);
            if (step.action == FrameQueue::Step::Action::Hand) {
                const FrameQueue::Batch batch = m_queue.take(step.index);
                m_wireFreeAtUs = std::max(m_wireFreeAtUs, m_nowUs) + batch.wireTimeUs();
                handed.append({batch.owner, batch.frames, batch.landAtUs.has_value()});
                continue;
            }
            if (step.action == FrameQueue::Step::Action::Missed) {
                m_queue.take(step.index);
                ++m_missed;
                continue;
            }
            if (step.action != FrameQueue::Step::Action::Wait || step.untilUs <= m_nowUs) {
                qWarning() << "The queue stopped with batches in it, action" << int(step.action);
                break;
            }
            m_nowUs = step.untilUs;
        }
        return handed;
    }

    bool emptied() const { return m_queue.isEmpty(); }
    int missed() const { return m_missed; }

private:
    FrameQueue m_queue;
    int m_missed = 0;
    QHash<Owner, int> m_serials;
    qint64 m_nowUs = 0;
    qint64 m_wireFreeAtUs = 0;
};

// Each owner's frames left in the order the owner queued them, none twice or missing.
bool keepsEachOwnersOrder(const QList<Handed>& handed, const QList<Queued>& queued) {
    QHash<Owner, int> expected;
    QHash<Owner, int> total;
    for (const Queued& q : queued)
        total[q.owner] += q.batches * q.framesEach;
    for (const Handed& h : handed)
        for (const QByteArray& frame : h.frames)
            if (frame != frameOf(h.owner, expected[h.owner]++))
                return false;
    return expected == total;
}

qsizetype firstHandOf(const QList<Handed>& handed, Owner owner) {
    for (qsizetype i = 0; i < handed.size(); ++i)
        if (handed.at(i).owner == owner)
            return i;
    return -1;
}

qsizetype lastHandOf(const QList<Handed>& handed, Owner owner) {
    for (qsizetype i = handed.size() - 1; i >= 0; --i)
        if (handed.at(i).owner == owner)
            return i;
    return -1;
}

constexpr Owner a = 1;
constexpr Owner b = 2;
constexpr Owner c = 3;

} // namespace

class FrameQueueTest : public QObject {
    Q_OBJECT

private slots:
    void anotherOwnersBatchDoesNotWaitForABacklog_data();
    void anotherOwnersBatchDoesNotWaitForABacklog();
    void batchAfterATimedFrameFollowsIt_data();
    void batchAfterATimedFrameFollowsIt();
    void aMomentTooSoonForTheBatchAheadIsGivenUp_data();
    void aMomentTooSoonForTheBatchAheadIsGivenUp();
};

void FrameQueueTest::anotherOwnersBatchDoesNotWaitForABacklog_data() {
    QTest::addColumn<QList<Queued>>("queued");
    // The batches of others that may go ahead of B's first one.
    QTest::addColumn<int>("mostAhead");

    QTest::newRow("one batch behind 1000") << QList<Queued>{{a, 1000}, {b, 1}} << 1;
    QTest::newRow("send data behind 1000") << QList<Queued>{{a, 1000}, {b, 1, 2}} << 1;
    QTest::newRow("behind two backlogs") << QList<Queued>{{a, 1000}, {c, 1000}, {b, 1}} << 2;
    QTest::newRow("a stream of its own behind 1000") << QList<Queued>{{a, 1000}, {b, 300}} << 1;
    QTest::newRow("first, ahead of a backlog") << QList<Queued>{{b, 1}, {a, 1000}} << 0;
}

void FrameQueueTest::anotherOwnersBatchDoesNotWaitForABacklog() {
    QFETCH(const QList<Queued>, queued);
    QFETCH(const int, mostAhead);

    Line line;
    for (const Queued& q : queued)
        line.queue(q);
    const QList<Handed> handed = line.run();

    QVERIFY(keepsEachOwnersOrder(handed, queued));
    const qsizetype first = firstHandOf(handed, b);
    QVERIFY2(first >= 0 && first <= mostAhead, qPrintable(QString::number(first)));
    // Nor is the rest of B's stream: between B's first batch and its last, no more of the
    // others' go in a row than went ahead of the first.
    int inARow = 0;
    for (qsizetype i = first; i < handed.size() && i <= lastHandOf(handed, b); ++i) {
        inARow = handed.at(i).owner == b ? 0 : inARow + 1;
        QVERIFY2(inARow <= mostAhead, qPrintable(QString::number(i)));
    }
}

void FrameQueueTest::batchAfterATimedFrameFollowsIt_data() {
    QTest::addColumn<QList<Queued>>("queued");

    constexpr qint64 second = 1'000'000;
    QTest::newRow("time now run behind 1000")
        << QList<Queued>{{a, 1000}, {b, 1, 1, second}, {b, 1}};
    QTest::newRow("mode, time now, run behind 1000")
        << QList<Queued>{{a, 1000}, {b, 1}, {b, 1, 1, second}, {b, 1}};
    QTest::newRow("time now run behind two backlogs")
        << QList<Queued>{{a, 1000}, {c, 1000}, {b, 1, 1, second}, {b, 1}};
    QTest::newRow("time now, then a stream")
        << QList<Queued>{{a, 1000}, {b, 1, 1, second}, {b, 50}};
}

void FrameQueueTest::batchAfterATimedFrameFollowsIt() {
    QFETCH(const QList<Queued>, queued);

    Line line;
    for (const Queued& q : queued)
        line.queue(q);
    const QList<Handed> handed = line.run();

    QVERIFY(keepsEachOwnersOrder(handed, queued));
    qsizetype timed = -1;
    for (qsizetype i = 0; i < handed.size(); ++i)
        if (handed.at(i).timed)
            timed = i;
    QVERIFY(timed >= 0);
    // The preset did not wait for the backlog either: it went at its second, a second's wire
    // time into A's frames.
    QVERIFY2(timed < handed.size() / 2, qPrintable(QString::number(timed)));
    QVERIFY(timed + 1 < handed.size());
    QCOMPARE(handed.at(timed + 1).owner, b);
}

void FrameQueueTest::aMomentTooSoonForTheBatchAheadIsGivenUp_data() {
    QTest::addColumn<QList<Queued>>("queued");
    // The timed frames given up: their moment came before the frames ahead of them could leave.
    QTest::addColumn<int>("missed");

    constexpr qint64 second = 1'000'000;
    // Twenty frames are 62.5 ms of the wire's time, the moment 5 ms away.
    QTest::newRow("twenty frames, then time now in 5 ms")
        << QList<Queued>{{b, 1, 20}, {b, 1, 1, 5000}} << 1;
    QTest::newRow("behind a backlog of another's")
        << QList<Queued>{{a, 100}, {b, 1, 20}, {b, 1, 1, 5000}} << 1;
    QTest::newRow("twenty frames, then time now in a second")
        << QList<Queued>{{b, 1, 20}, {b, 1, 1, second}} << 0;
}

// An owner that waits for a moment may hand the batch ahead of it whatever its end: the queue
// empties, handing every batch or giving up the moment it can no longer name.
void FrameQueueTest::aMomentTooSoonForTheBatchAheadIsGivenUp() {
    QFETCH(const QList<Queued>, queued);
    QFETCH(const int, missed);

    Line line;
    for (const Queued& q : queued)
        line.queue(q);
    const QList<Handed> handed = line.run();

    QVERIFY(line.emptied());
    QCOMPARE(line.missed(), missed);
    int batches = 0;
    for (const Queued& q : queued)
        batches += q.batches;
    QCOMPARE(handed.size() + missed, batches);
}

QTEST_GUILESS_MAIN(FrameQueueTest)
#include "tst_frame_queue.moc"
