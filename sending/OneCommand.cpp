// SPDX-License-Identifier: MIT
#include "OneCommand.h"

#include <algorithm>

OneCommand parseOneCommand(const QStringList& words, const StoredChoice& stored, TimeNow timeNow) {
    // Options belong to the whole run; a word starting with a dash would be taken as one.
    if (!words.isEmpty() && words.first().startsWith(u'-'))
        return {{},
                QStringLiteral("options go on the command line, not with a command: \"") +
                    words.first() + u'"'};
    ParsedArguments parsed = parseSendArguments(words, stored);
    if (parsed.usage.failed())
        return {{}, parsed.usage.description()};
    const SendRequest& request = parsed.request;
    if (!request.port.isEmpty() || request.dryRun || request.verbose || request.help ||
        request.version || request.direct || request.commandStream)
        return {{}, QStringLiteral("options go on the command line, not with a command")};
    const auto ends =
        std::count_if(request.frames.begin(), request.frames.end(),
                      [](const PlannedFrame& planned) { return planned.endsCommand; });
    if (ends != 1)
        return {{}, QStringLiteral("one command at a time: ") + words.join(u' ')};
    if (timeNow == TimeNow::Refused &&
        std::any_of(request.frames.begin(), request.frames.end(),
                    [](const PlannedFrame& planned) { return planned.atNextSecond; }))
        return {{}, QStringLiteral("\"time now\" comes as the time it stands for")};
    return {request.frames, {}};
}
