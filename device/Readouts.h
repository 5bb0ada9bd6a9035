// SPDX-License-Identifier: MIT
#pragma once

// The numbers the operator sees for the display bars' raw values, and back.
namespace Readouts {

inline constexpr int vposBase = 64;
inline constexpr int hsizeOffset = 3;
// The H position's top end while the display mode is "Time & User (Side By Side)".
inline constexpr int narrowHposTop = 123;
inline constexpr int wideHposTop = 194;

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
constexpr int hposTop(int displayMode) {
    return displayMode == 0 ? narrowHposTop : wideHposTop;
}

} // namespace Readouts
