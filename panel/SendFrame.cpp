// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "platform/MSComm.h"

Outcome P731k::SendFrame(CommandCode code, const QByteArray& payload) {
    Q_ASSERT(payload.size() == commandInfo(code).payloadLength);
    return MSComm1->setOutput(buildFrame(code, payload, FrameTrailer));
}
