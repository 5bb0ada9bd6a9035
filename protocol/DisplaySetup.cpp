// SPDX-License-Identifier: MIT
#include "DisplaySetup.h"

#include "CommandSet.h"

#include <iterator>

namespace {
constexpr int setupPayloadLength() {
    for (const CommandInfo& command : commandSet)
        if (command.code == CommandCode::DisplaySetup)
            return command.payloadLength;
    return 0;
}
} // namespace

static_assert(std::ssize(displaySetupFields) == setupPayloadLength(),
              "one field a byte of the set-up's payload");

QByteArray DisplaySetup::payload() const {
    QByteArray bytes;
    bytes.reserve(std::ssize(displaySetupFields));
    for (const DisplaySetupField& field : displaySetupFields)
        bytes.append(static_cast<char>(this->*field.value));
    return bytes;
}

std::optional<DisplaySetup> DisplaySetup::fromPayload(QByteArrayView payload) {
    if (payload.size() != setupPayloadLength())
        return std::nullopt;
    DisplaySetup setup;
    for (qsizetype i = 0; i < payload.size(); ++i)
        setup.*displaySetupFields[i].value = static_cast<quint8>(payload.at(i));
    return setup;
}
