// SPDX-License-Identifier: MIT
#pragma once

#include "ports/PortWords.h"

#include <QString>

// The panel's own terms for getting a port back: its "Serial Port:" list.
namespace PanelWords {

// The caption of the port list, as the window shows it and its messages quote it.
inline const QString portCaption = QStringLiteral("Serial Port:");

const PortWords::WayBack& wayBack();

// Why vx731k-send and later starts cannot reach this panel, for its window.
QString sendersCannotReach(const QString& why);

} // namespace PanelWords
