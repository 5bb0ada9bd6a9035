// SPDX-License-Identifier: MIT
#pragma once

#include "CommandSet.h"

#include <QByteArray>
#include <QList>

// What a stretch of the byte stream turned out to be: one whole frame, or bytes that end no
// valid frame.
struct DecodedItem {
    enum class Kind { Frame, Invalid };
    Kind kind;
    const CommandInfo* command; // the frame's command; nullptr for invalid bytes
    QByteArray payload;         // the frame's payload; empty for invalid bytes
    QByteArray bytes;           // every byte of the stretch, as received
};

// Cuts a byte stream into frames at their trailers, however the stream arrives in pieces.
// Bytes before a frame that belong to none, or a trailer whose code or payload does not fit,
// come out as invalid; decoding picks up again after the trailer.
class FrameDecoder {
public:
    QList<DecodedItem> feed(QByteArrayView bytes);
    // At the end of the stream: the bytes left over that completed no frame.
    QList<DecodedItem> finish();

private:
    QByteArray m_pending;
    qsizetype m_searchFrom = 0;
};
