// SPDX-License-Identifier: MIT
#pragma once

#include "ports/PortWords.h"

#include <QString>
#include <optional>

// vx731k-send's own terms for getting a port back: its --port and the [Ports] line it reads;
// it has no list to choose from, and only its command stream opens a lost device again.
namespace SenderWords {

const PortWords::WayBack& wayBack();

// Why no panel of the settings file can be reached (where its socket has no place), before the
// sender opens the port itself.
QString panelUnreachable(const QString& settingsFile, const QString& port, const QString& why);
// Another user's program listens at the panel's socket: the sender opens the port itself.
QString strangersSocket(const QString& socket, const std::optional<uint>& user,
                        const QString& port);
// A panel's refusal of a sender beyond the most it serves at once.
QString panelFull(int most);

} // namespace SenderWords
