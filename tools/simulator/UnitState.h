// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/FrameDecoder.h"

#include <QJsonObject>
#include <QString>

// What the commands received so far imply about the unit; "unknown" until a command says.
class UnitState {
public:
    void apply(const DecodedItem& frame);
    QJsonObject toJson() const;
    QString toText() const;

private:
    QJsonObject m_state{
        {"generator", "unknown"}, {"source", "unknown"},     {"regenerate", "unknown"},
        {"tcMode", "unknown"},    {"presetTime", "unknown"}, {"presetUser", "unknown"},
        {"display", "unknown"},   {"font", "unknown"},       {"blanked", "unknown"},
    };
};
