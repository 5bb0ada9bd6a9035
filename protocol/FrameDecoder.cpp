// SPDX-License-Identifier: MIT
#include "FrameDecoder.h"

#include <algorithm>

namespace {

constexpr qsizetype longestFrame = 8 + 1 + frameTrailerLength;
// Bytes kept without a trailer before the older ones are given up as invalid.
constexpr qsizetype pendingLimit = 4096;

DecodedItem invalid(QByteArray bytes) {
    return {DecodedItem::Kind::Invalid, nullptr, {}, std::move(bytes)};
}

} // namespace

QList<DecodedItem> FrameDecoder::feed(QByteArrayView bytes) {
    const QByteArrayView trailer(frameTrailerText, frameTrailerLength);
    QList<DecodedItem> items;
    m_pending.append(bytes);
    for (;;) {
        const qsizetype at = m_pending.indexOf(trailer, m_searchFrom);
        if (at < 0)
            break;
        const qsizetype end = at + frameTrailerLength;
        const CommandInfo* command =
            at >= 1 ? findCommand(static_cast<std::uint8_t>(m_pending.at(at - 1))) : nullptr;
        const qsizetype start = command ? at - 1 - command->payloadLength : -1;
        if (start >= 0) {
            if (start > 0)
                items.append(invalid(m_pending.left(start)));
            items.append({DecodedItem::Kind::Frame, command,
                          m_pending.mid(start, command->payloadLength),
                          m_pending.mid(start, end - start)});
        } else {
            items.append(invalid(m_pending.left(end)));
        }
        m_pending.remove(0, end);
        m_searchFrom = 0;
    }
    if (m_pending.size() > pendingLimit) {
        const qsizetype keep = longestFrame - 1;
        items.append(invalid(m_pending.left(m_pending.size() - keep)));
        m_pending.remove(0, m_pending.size() - keep);
    }
    // A trailer can still complete only across the last few bytes.
    m_searchFrom = std::max<qsizetype>(0, m_pending.size() - (frameTrailerLength - 1));
    return items;
}

QList<DecodedItem> FrameDecoder::finish() {
    QList<DecodedItem> items;
    if (!m_pending.isEmpty())
        items.append(invalid(std::exchange(m_pending, {})));
    m_searchFrom = 0;
    return items;
}
