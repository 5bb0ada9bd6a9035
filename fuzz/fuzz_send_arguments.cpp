// SPDX-License-Identifier: MIT
// The sender's command line: any words, split at NUL bytes. Whatever it is given, the parser
// either refuses it with nothing planned or plans only frames the unit's command set allows.
#include "protocol/CommandSet.h"
#include "sending/SendArguments.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {
int firstRunValue(const StartupSettings::Choice& choice) {
    return choice.firstRun;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList arguments;
    for (const QByteArray& word : input.split('\0'))
        arguments << QString::fromUtf8(word);
    const ParsedArguments parsed = parseSendArguments(arguments, firstRunValue);
    if (parsed.usage.failed() && !parsed.request.frames.isEmpty())
        std::abort();
    // --verbose reports commands at the frame that ends each.
    if (!parsed.request.frames.isEmpty() && !parsed.request.frames.last().endsCommand)
        std::abort();
    for (const PlannedFrame& frame : parsed.request.frames) {
        const CommandInfo* command = findCommand(static_cast<std::uint8_t>(frame.code));
        if (!command)
            std::abort();
        if (frame.atNextSecond ? !frame.payload.isEmpty()
                               : frame.payload.size() != command->payloadLength)
            std::abort();
        for (const char byte : frame.payload) {
            const bool preset =
                frame.code == CommandCode::TimePreset || frame.code == CommandCode::UserPreset;
            if (preset ? (byte < '0' || byte > '9') : static_cast<std::uint8_t>(byte) > 0xC2)
                std::abort();
        }
    }
    return 0;
}
