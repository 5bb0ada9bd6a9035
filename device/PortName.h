#pragma once

#include <QString>
#include <optional>

// A port as a person names it: "Com1" to "Com9" (any case, an optional colon), or a device path.
struct PortName {
    int number = 0; // 1 to 9, or 0 for a device path
    QString device; // the path when number is 0

    QString label() const;
};

// Nothing for an empty text, "Com0", "Com10" or a network address.
std::optional<PortName> parsePortName(const QString& text);
