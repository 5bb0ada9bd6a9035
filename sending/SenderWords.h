// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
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

// The word after "error" in an answer of the command stream: one for each kind of failure and the
// same whatever the sentence after it says, so that a script tells the kinds apart by it.
QString streamKind(Outcome::Kind kind);
// What fails a line without a failure of the line's: a line that does not parse, and a panel that
// carried the stream and is gone.
enum class StreamFault { Syntax, PanelGone };
QString streamKind(StreamFault fault);

} // namespace SenderWords
