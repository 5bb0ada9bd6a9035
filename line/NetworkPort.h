// SPDX-License-Identifier: MIT
#pragma once

#include "NetworkAddress.h"

// The callers' old name for whether a text is meant as a network port, until each asks the
// port's parsed target.
namespace NetworkPort {

inline bool namesNetworkPort(const QString& text) {
    return NetworkAddress::namesNetworkPort(text);
}

} // namespace NetworkPort
