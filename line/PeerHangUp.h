// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Whether the far end of a connected socket has hung up, before the event loop has noticed: a
// device server that ended the connection, or a sender that gave up waiting for its answer.
// A socket without a descriptor counts as hung up. Linux tells it with POLLRDHUP; elsewhere
// nothing is known before the event loop's own notice.
bool peerHasHungUp(qintptr descriptor);
