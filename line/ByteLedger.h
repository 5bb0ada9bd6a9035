// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QtGlobal>
#include <algorithm>
#include <deque>

// What the line was handed and what it is known to have taken, on the line's clock: each write's
// bytes and the moment it was handed, when the wire is free of them, and when the line was last
// seen there. From these and the bytes a transport says it still holds, a loss counts the bytes
// not known to have left, in whole writes. It only keeps count; the line hands, looks and loses.
class ByteLedger {
public:
    using Owner = quint64;
    // The owner of bytes that are no one sender's (a press); in end(): all bytes handed.
    static constexpr Owner everyone = 0;

    // Where an owner's bytes end: so many bytes handed in all, and the wire free of them then.
    struct End {
        qint64 handed = 0;
        qint64 wireFreeAtUs = 0;
    };

    // A line opened at the moment, with nothing handed and the line there.
    void start(qint64 nowUs);
    // One write of so many bytes that the system took at the moment, for owner: the line was
    // there then.
    void hand(Owner owner, qint64 bytes, qint64 nowUs);
    // The line was there at the moment: the system took bytes, or a look found it.
    void seen(qint64 nowUs);
    // The owner's end is no longer asked for.
    void forget(Owner owner) { m_ends.remove(owner); }
    void forgetOwners() { m_ends.clear(); }

    qint64 handed() const { return m_handed; }
    qint64 wireFreeAtUs() const { return m_wireFreeAtUs; }
    // How long the wire stays busy from the moment with the bytes handed so far, by their time.
    qint64 busyUs(qint64 nowUs) const { return std::max<qint64>(0, m_wireFreeAtUs - nowUs); }
    // Whether bytes had their time on the wire still due when the line was last seen there.
    bool dueSinceSeen() const { return m_wireFreeAtUs > m_thereAtUs; }
    qint64 lastWriteBytes() const { return m_lastWriteBytes; }
    // Where the owner's bytes handed so far end; for everyone, all bytes handed.
    End end(Owner owner) const;

    // The bytes handed that a loss takes with it, given the bytes the transport still held: at
    // least those whose time on the wire was still due when the line was last seen there, and
    // every write they reach into whole, for the unit cannot use part of a frame.
    qint64 notLeft(qint64 held) const;

private:
    qint64 m_handed = 0;
    // Where the latest writes ended, by bytes handed, in order; 0 at the start while kept.
    std::deque<qint64> m_writeEnds{0};
    qint64 m_wireFreeAtUs = 0;
    // A loss learned later may have come any time after this moment, so only what left the
    // wire by then is known to have gone.
    qint64 m_thereAtUs = 0;
    qint64 m_lastWriteBytes = 0;
    QHash<Owner, End> m_ends;
};
