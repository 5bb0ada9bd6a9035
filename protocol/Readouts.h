// SPDX-License-Identifier: MIT
#pragma once

#include "ControlRanges.h"

// The numbers the operator sees for the display bars' raw values, and back.
namespace Readouts {

inline constexpr int vposBase = 64;
inline constexpr int hsizeOffset = 3;

constexpr int vposReadout(int value) {
    return vposBase - value;
}
constexpr int vposValue(int readout) {
    return vposBase - readout;
}
constexpr int hsizeReadout(int value) {
    return value - hsizeOffset;
}
constexpr int hsizeValue(int readout) {
    return readout + hsizeOffset;
}
// The H position's top end: lower while the display mode is "Time & User (Side By Side)".
constexpr int hposTop(int displayMode) {
    return displayMode == 0 ? ControlRanges::sideBySideHpos.high : ControlRanges::hpos.high;
}

// The numbers a readout shows over its bar's whole range.
inline constexpr ControlRange vposReadouts{vposReadout(ControlRanges::vpos.high),
                                           vposReadout(ControlRanges::vpos.low)};
inline constexpr ControlRange hsizeReadouts{hsizeReadout(ControlRanges::hsize.low),
                                            hsizeReadout(ControlRanges::hsize.high)};

} // namespace Readouts
