// SPDX-License-Identifier: MIT
#pragma once

// The unit's numbered ports: Com1 to Com9.
inline constexpr int portCount = 9;

// The raw values each of the unit's controls takes, lowest and highest, for the stored values,
// the panel's bars and lists, the sender's checks and its usage text.
struct ControlRange {
    int low;
    int high;

    constexpr bool contains(int value) const { return value >= low && value <= high; }
};

namespace ControlRanges {

inline constexpr ControlRange port{1, portCount};
inline constexpr ControlRange hpos{1, 194};
// The H position's range while the display mode is "Time & User (Side By Side)".
inline constexpr ControlRange sideBySideHpos{1, 123};
inline constexpr ControlRange vpos{6, 63};
inline constexpr ControlRange hsize{4, 15};
inline constexpr ControlRange vsize{1, 3};
inline constexpr ControlRange windowMode{0, 3};
inline constexpr ControlRange displayMode{0, 3};
inline constexpr ControlRange tcMode{0, 4};
inline constexpr ControlRange font{0, 1};

} // namespace ControlRanges
