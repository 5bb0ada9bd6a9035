// SPDX-License-Identifier: MIT
// The panel's socket: any bytes, in pieces of any size. The reader never holds more than one
// message, every message it gives encodes back to exactly the bytes it was read from, and the
// words, the command and the second of a body encode back to that body.
#include "sending/PanelMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    PanelMessageReader reader;
    qsizetype at = 0;
    qsizetype messageStart = 0;
    // The piece sizes come from the input itself, so that a message splits anywhere.
    qsizetype piece = 1;
    while (at < input.size() && !reader.faulty()) {
        const qsizetype count = std::min({reader.wanted(), input.size() - at, piece});
        if (count <= 0)
            std::abort(); // a reader that wants nothing must have a message or a fault
        reader.take(input.sliced(at, count));
        at += count;
        piece = 1 + static_cast<std::uint8_t>(input.at(at - 1)) % 13;
        if (std::optional<PanelMessage::Message> message = reader.next()) {
            if (message->body.size() > PanelMessage::largestBody)
                std::abort();
            const std::optional<QByteArray> again =
                PanelMessage::encode(message->kind, message->body);
            if (!again || *again != input.sliced(messageStart, at - messageStart))
                std::abort();
            messageStart = at;
            if (const auto words = PanelMessage::wordsOf(message->body)) {
                if (PanelMessage::wordsBody(*words) != message->body)
                    std::abort();
            }
            if (const auto command = PanelMessage::commandOf(message->body)) {
                if (PanelMessage::encodeCommand(command->words, command->deadlineNs) !=
                    *PanelMessage::encode(PanelMessage::Kind::Command, message->body))
                    std::abort();
            }
            if (const auto second = PanelMessage::secondOf(message->body)) {
                if (PanelMessage::secondBody(*second) != message->body)
                    std::abort();
            }
            if (const auto notLeft = PanelMessage::progressOf(message->body)) {
                if (*notLeft < 0 || PanelMessage::progressBody(*notLeft) != message->body)
                    std::abort();
            }
            if (const auto unsent = PanelMessage::unsentOf(message->body)) {
                if (PanelMessage::encodeUnsent(unsent->bytes, unsent->reason) !=
                    *PanelMessage::encode(PanelMessage::Kind::Unsent, message->body))
                    std::abort();
            }
            if (const auto text = PanelMessage::textOf(message->body)) {
                if (text->toUtf8() != message->body)
                    std::abort();
            }
        }
        if (reader.wanted() > PanelMessage::largestMessage)
            std::abort();
    }
    return 0;
}
