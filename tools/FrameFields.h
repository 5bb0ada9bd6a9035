// SPDX-License-Identifier: MIT
#pragma once

#include "device/FrameDecoder.h"

#include <QJsonObject>

// The frame's values by name, for scripts.
QJsonObject frameFields(const DecodedItem& frame);
