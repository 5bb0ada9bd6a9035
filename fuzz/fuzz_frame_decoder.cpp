// SPDX-License-Identifier: MIT
// Random streams never crash the decoder, every byte comes out once in order, and a frame the
// panel builds is found whole after any noise, however the stream is cut into reads.
#include "protocol/FrameDecoder.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A frame as the panel can send it: the command and payload values the panel's controls allow.
QByteArray panelFrame(std::uint8_t choice, std::uint8_t seed) {
    const CommandInfo& command = commandSet.at(choice % commandSet.size());
    QByteArray payload;
    for (int i = 0; i < command.payloadLength; ++i) {
        if (command.payloadLength == 8) {
            payload.append(static_cast<char>('0' + (seed + i) % 10));
        } else if (command.code == CommandCode::DisplaySetup) {
            const int limits[] = {4, 4, 64, 4, 16, 195};
            payload.append(static_cast<char>((seed * (i + 7)) % limits[i]));
        } else {
            payload.append(static_cast<char>(seed % 5));
        }
    }
    return buildFrame(command.code, payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const QByteArray hidden = panelFrame(data[0], data[1]);
    const std::size_t cutEvery = 1 + data[2] % 32;
    const QByteArray stream =
        QByteArray(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3)) +
        hidden;

    FrameDecoder decoder;
    QList<DecodedItem> items;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(cutEvery))
        items += decoder.feed(QByteArrayView(stream).sliced(at).first(
            std::min<qsizetype>(qsizetype(cutEvery), stream.size() - at)));
    items += decoder.finish();

    QByteArray joined;
    for (const DecodedItem& item : items) {
        if (item.kind == DecodedItem::Kind::Frame &&
            (item.bytes.size() != item.command->payloadLength + 1 + frameTrailerLength ||
             !item.bytes.startsWith(item.payload)))
            std::abort();
        joined += item.bytes;
    }
    if (joined != stream)
        std::abort();
    if (items.isEmpty() || items.last().kind != DecodedItem::Kind::Frame ||
        items.last().bytes != hidden)
        std::abort();
    return 0;
}
