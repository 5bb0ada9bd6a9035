// SPDX-License-Identifier: MIT
#include "CommandSet.h"

QByteArray buildFrame(CommandCode code, QByteArrayView payload) {
    QByteArray frame;
    frame.reserve(payload.size() + 1 + frameTrailerLength);
    frame.append(payload);
    frame.append(static_cast<char>(code));
    frame.append(frameTrailerText, frameTrailerLength);
    return frame;
}
