// SPDX-License-Identifier: MIT
// The line's count of what left, on its own: handings and looks played on the line's clock as
// SerialControl plays them, then a loss with the bytes the transport says it still held.
#include "line/ByteLedger.h"
#include "line/LineTiming.h"

#include <QTest>

namespace {

using Owner = ByteLedger::Owner;

// A write the system took at a moment, so many times back to back, or a look that found the
// line there.
struct Event {
    enum class Kind { Hand, Look } kind = Kind::Hand;
    qint64 atUs = 0;
    qint64 bytes = 0;
    int times = 1;
    Owner owner = ByteLedger::everyone;
};

Event hand(qint64 atUs, qint64 bytes, int times = 1) {
    return {Event::Kind::Hand, atUs, bytes, times};
}
Event handFor(Owner owner, qint64 atUs, qint64 bytes) {
    return {Event::Kind::Hand, atUs, bytes, 1, owner};
}
Event look(qint64 atUs) {
    return {Event::Kind::Look, atUs};
}

ByteLedger played(const QList<Event>& events) {
    ByteLedger ledger;
    ledger.start(0);
    for (const Event& event : events) {
        for (int i = 0; i < event.times; ++i) {
            if (event.kind == Event::Kind::Hand)
                ledger.hand(event.owner, event.bytes, event.atUs);
            else
                ledger.seen(event.atUs);
        }
    }
    return ledger;
}

// A press (RUN) is one frame of 10 bytes; SEND DATA is two, of 15 and 10.
constexpr qint64 press = 10;
constexpr qint64 userBits = 15;
constexpr qint64 sendData = 10;
// Well after three presses' time on the wire.
constexpr qint64 afterThree = LineTiming::wireTimeUs(3 * press) + 5000;
// Midway through the second of three presses handed at once: 11 bytes still due.
constexpr qint64 inTheSecond = LineTiming::wireTimeUs(3 * press) - 5625;

constexpr Owner a = 1;
constexpr Owner b = 2;

} // namespace

class ByteLedgerTest : public QObject {
    Q_OBJECT

private slots:
    void aLossCountsWholeWritesNotKnownToHaveLeft_data();
    void aLossCountsWholeWritesNotKnownToHaveLeft();
    void anOwnersEndIsWhereItsLastWriteEnds_data();
    void anOwnersEndIsWhereItsLastWriteEnds();
};

void ByteLedgerTest::aLossCountsWholeWritesNotKnownToHaveLeft_data() {
    QTest::addColumn<QList<Event>>("events");
    // What the transport said it still held at the loss (a UART's driver queue).
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("notLeft");

    const QList<Event> threePresses{hand(0, press, 3), look(afterThree)};
    QTest::newRow("nothing handed") << QList<Event>{} << 0LL << 0LL;
    QTest::newRow("nothing handed, the transport tells of more") << QList<Event>{} << 5LL << 0LL;
    QTest::newRow("the driver holds none") << threePresses << 0LL << 0LL;
    QTest::newRow("the driver holds the last frame") << threePresses << press << press;
    QTest::newRow("the driver holds half the last frame") << threePresses << press / 2 << press;
    QTest::newRow("the driver holds the last two frames") << threePresses << 2 * press << 2 * press;
    QTest::newRow("the driver holds a frame and a half")
        << threePresses << 3 * press / 2 << 2 * press;
    QTest::newRow("the driver tells of more than was handed")
        << threePresses << 4 * press << 3 * press;

    // Learned late: after the wire's time ran out, the line last seen before it did.
    QTest::newRow("learned late, the line last seen at the handing")
        << QList<Event>{hand(0, press, 3)} << 0LL << 3 * press;
    QTest::newRow("learned late, the line last seen during the second frame")
        << QList<Event>{hand(0, press, 3), look(inTheSecond)} << 0LL << 2 * press;
    QTest::newRow("learned late, the driver holding more than the wire's due")
        << QList<Event>{hand(0, press, 3), look(inTheSecond)} << 3 * press << 3 * press;
    QTest::newRow("learned late, a press after an idle wire")
        << QList<Event>{hand(0, press), hand(100'000, press)} << 0LL << press;

    const QList<Event> sendDataOnce{hand(0, userBits), hand(0, sendData), look(afterThree)};
    QTest::newRow("SEND DATA, the driver holds none") << sendDataOnce << 0LL << 0LL;
    QTest::newRow("SEND DATA, the driver holds its second frame")
        << sendDataOnce << sendData << sendData;
    QTest::newRow("SEND DATA, the driver holds part of its first frame")
        << sendDataOnce << sendData + 2 << userBits + sendData;
    QTest::newRow("SEND DATA, learned late")
        << QList<Event>{hand(0, userBits), hand(0, sendData)} << 0LL << userBits + sendData;
    QTest::newRow("a press, then SEND DATA held whole")
        << QList<Event>{hand(0, press), hand(0, userBits), hand(0, sendData), look(afterThree)}
        << userBits + sendData << userBits + sendData;

    QTest::newRow("more writes than are kept, all held")
        << QList<Event>{hand(0, press, 600), look(4'000'000)} << 600 * press << 600 * press;
}

void ByteLedgerTest::aLossCountsWholeWritesNotKnownToHaveLeft() {
    QFETCH(const QList<Event>, events);
    QFETCH(const qint64, held);
    QFETCH(const qint64, notLeft);

    QCOMPARE(played(events).notLeft(held), notLeft);
}

void ByteLedgerTest::anOwnersEndIsWhereItsLastWriteEnds_data() {
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<qint64>("handed");
    QTest::addColumn<qint64>("wireFreeAtUs");

    const qint64 oneUs = LineTiming::wireTimeUs(press);
    const QList<Event> turns{handFor(a, 0, press), handFor(b, 0, press), handFor(a, 0, press),
                             hand(0, press)};
    QTest::newRow("the owner whose write went third") << turns << a << 3 * press << 3 * oneUs;
    QTest::newRow("the owner whose write went second") << turns << b << 2 * press << 2 * oneUs;
    QTest::newRow("everyone: every byte handed")
        << turns << ByteLedger::everyone << 4 * press << 4 * oneUs;
    QTest::newRow("an owner that handed nothing") << turns << Owner(3) << 0LL << 0LL;
    QTest::newRow("a write after an idle wire")
        << QList<Event>{handFor(a, 0, press), handFor(a, 100'000, press)} << a << 2 * press
        << 100'000 + oneUs;
}

void ByteLedgerTest::anOwnersEndIsWhereItsLastWriteEnds() {
    QFETCH(const QList<Event>, events);
    QFETCH(const Owner, owner);
    QFETCH(const qint64, handed);
    QFETCH(const qint64, wireFreeAtUs);

    ByteLedger ledger = played(events);
    const ByteLedger::End end = ledger.end(owner);
    QCOMPARE(end.handed, handed);
    QCOMPARE(end.wireFreeAtUs, wireFreeAtUs);
    ledger.forget(owner);
    if (owner != ByteLedger::everyone)
        QCOMPARE(ledger.end(owner).handed, 0);
}

QTEST_GUILESS_MAIN(ByteLedgerTest)
#include "tst_byte_ledger.moc"
