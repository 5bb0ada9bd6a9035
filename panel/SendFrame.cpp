// SPDX-License-Identifier: MIT
#include "NotSent.h"
#include "P731k.h"
#include "line/SerialControl.h"

Outcome P731k::sendFrame(CommandCode code, const QByteArray& payload) {
    Q_ASSERT(payload.size() == commandInfo(code).payloadLength);
    const Outcome written = unitLine->write(buildFrame(code, payload));
    if (!written.failed())
        return written;
    return Outcome::failure(notSentText(code, payload, written.description()));
}
