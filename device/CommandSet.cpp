// SPDX-License-Identifier: MIT
#include "CommandSet.h"

#include <algorithm>

// A linear search of commandSet by the code's byte value, giving nullptr when no entry carries
// that code.
const CommandInfo* findCommand(std::uint8_t code) {
    const auto found = std::find_if(commandSet.begin(), commandSet.end(), [code](const auto& c) {
        return static_cast<std::uint8_t>(c.code) == code;
    });
    return found == commandSet.end() ? nullptr : &*found;
}

const CommandInfo& commandInfo(CommandCode code) {
    return *findCommand(static_cast<std::uint8_t>(code));
}

// A frame is the payload, then the code byte, then the trailer; the reserve is the exact size, so
// an 8-byte payload takes 8 + 1 + frameTrailerLength bytes with no regrowth.
QByteArray buildFrame(CommandCode code, QByteArrayView payload) {
    QByteArray frame;
    frame.reserve(payload.size() + 1 + frameTrailerLength);
    frame.append(payload);
    frame.append(static_cast<char>(code));
    frame.append(frameTrailerText, frameTrailerLength);
    return frame;
}
