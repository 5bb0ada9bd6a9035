// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// What a DisplaySetup frame carries, as the raw values the unit receives.
struct DisplaySetup {
    int window = 0;  // window mode, a position in its list
    int display = 0; // display mode, a position in its list
    int vpos = 0;
    int vsize = 0;
    int hsize = 0;
    int hpos = 0;

    // One byte a field, in the order of displaySetupFields.
    QByteArray payload() const;
    // The set-up a payload of the set-up's length holds, else nothing.
    static std::optional<DisplaySetup> fromPayload(QByteArrayView payload);

    friend constexpr bool operator==(const DisplaySetup&, const DisplaySetup&) = default;
};

// A field's name in printouts and the simulator's JSON.
struct DisplaySetupField {
    const char* name;
    int DisplaySetup::*value;
};

// The fields in the order of their payload bytes.
inline constexpr DisplaySetupField displaySetupFields[] = {
    {"window", &DisplaySetup::window}, {"display", &DisplaySetup::display},
    {"vpos", &DisplaySetup::vpos},     {"vsize", &DisplaySetup::vsize},
    {"hsize", &DisplaySetup::hsize},   {"hpos", &DisplaySetup::hpos},
};

// What the unit takes on a DisplayDefaults frame; the font stays as it is.
inline constexpr DisplaySetup unitDisplayDefaults{
    .window = 3, .display = 1, .vpos = 10, .vsize = 1, .hsize = 4, .hpos = 10};
