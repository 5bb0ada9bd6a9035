// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/FrameDecoder.h"

#include <QJsonObject>

// The frame's values by name, for scripts.
QJsonObject frameFields(const DecodedItem& frame);
// A display set-up's values as the panel's readouts show them: "H 10 V 54 H size 1 V size 1";
// empty for other commands.
QString displayReadouts(const DecodedItem& frame);
