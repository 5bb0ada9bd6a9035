// SPDX-License-Identifier: MIT
#pragma once

#include "ports/PortWords.h"

// vx731k-send's own terms for getting a port back: its --port and the [Ports] line it reads;
// it has no list to choose from, and only its command stream opens a lost device again.
namespace SenderWords {

const PortWords::WayBack& wayBack();

} // namespace SenderWords
