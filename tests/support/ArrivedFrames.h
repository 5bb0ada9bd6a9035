// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/FrameDecoder.h"
#include "terminal/PacedFarEnd.h"

#include <QList>

// What reached a paced far end, cut into frames: each whole frame or stretch of invalid bytes
// with the moment its last byte was read, and where in the stream it began.
struct ArrivedFrame {
    DecodedItem item;
    PacedFarEnd::Clock::time_point at;
    qint64 offset = 0;
};

inline QList<ArrivedFrame> arrivedFrames(const std::vector<PacedFarEnd::Arrival>& arrivals) {
    FrameDecoder decoder;
    QList<ArrivedFrame> frames;
    qint64 offset = 0;
    for (const PacedFarEnd::Arrival& arrival : arrivals)
        for (DecodedItem& item :
             decoder.feed(QByteArrayView(arrival.bytes.data(), qsizetype(arrival.bytes.size())))) {
            const qint64 size = item.bytes.size();
            frames.append({std::move(item), arrival.at, offset});
            offset += size;
        }
    for (DecodedItem& item : decoder.finish())
        frames.append({std::move(item),
                       arrivals.empty() ? PacedFarEnd::Clock::time_point() : arrivals.back().at,
                       offset});
    return frames;
}
