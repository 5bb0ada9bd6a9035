// SPDX-License-Identifier: MIT
#include "ByteLedger.h"

#include "LineTiming.h"

#include <algorithm>
#include <iterator>

namespace {

// The latest writes whose ends a loss looks back on, to count whole frames.
constexpr std::size_t writesKept = 512;

} // namespace

void ByteLedger::start(qint64 nowUs) {
    m_handed = 0;
    m_writeEnds.assign(1, 0);
    m_wireFreeAtUs = 0;
    m_thereAtUs = nowUs;
    m_lastWriteBytes = 0;
    m_ends.clear();
}

void ByteLedger::hand(Owner owner, qint64 bytes, qint64 nowUs) {
    m_handed += bytes;
    m_wireFreeAtUs = std::max(m_wireFreeAtUs, nowUs) + LineTiming::wireTimeUs(bytes);
    m_lastWriteBytes = bytes;
    m_thereAtUs = nowUs;
    m_writeEnds.push_back(m_handed);
    if (m_writeEnds.size() > writesKept)
        m_writeEnds.pop_front();
    if (owner != everyone)
        m_ends[owner] = {m_handed, m_wireFreeAtUs};
}

void ByteLedger::seen(qint64 nowUs) {
    m_thereAtUs = nowUs;
}

ByteLedger::End ByteLedger::end(Owner owner) const {
    return owner == everyone ? End{m_handed, m_wireFreeAtUs} : m_ends.value(owner);
}

qint64 ByteLedger::notLeft(qint64 held) const {
    // A pseudo-terminal's output queue is always empty and a UART's FIFO is not in it: what
    // still had its time on the wire when the line was last known to be there has not left
    // either, however late the loss was learned.
    const qint64 onTheWire =
        LineTiming::bytesInUs(std::max<qint64>(0, m_wireFreeAtUs - m_thereAtUs));
    const qint64 bytes = std::min(std::max(held, onTheWire), m_handed);
    // A write begun and not ended did not leave.
    const qint64 leftUpTo = m_handed - bytes;
    const auto end = std::upper_bound(m_writeEnds.cbegin(), m_writeEnds.cend(), leftUpTo);
    if (bytes == 0 || end == m_writeEnds.cbegin())
        return bytes;
    return m_handed - *std::prev(end);
}
