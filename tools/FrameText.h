#pragma once

#include "device/FrameDecoder.h"

#include <QJsonObject>
#include <QString>

// What a frame means, in words: "run", "12:34:56:78",
// "window=3 display=1 vpos=10 vsize=1 hsize=4 hpos=10".
QString frameWords(const DecodedItem& frame);

// The frame's values by name, for scripts.
QJsonObject frameFields(const DecodedItem& frame);

QString spacedHex(const QByteArray& bytes);
