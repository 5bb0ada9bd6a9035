// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/ControlRanges.h"

#include <QString>
#include <optional>

// A port as a person names it: "Com1" to "Com9" (any case, an optional colon), a device path,
// or a network port (tcp://HOST:PORT, rfc2217://HOST:PORT).
struct PortName {
    int number = 0; // 1 to portCount, or 0 for a device path
    QString device; // the path when number is 0

    QString label() const;
};

// Nothing for an empty text, "Com0", "Com10" or an address of another kind.
std::optional<PortName> parsePortName(const QString& text);
