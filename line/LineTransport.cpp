// SPDX-License-Identifier: MIT
#include "LineTransport.h"

#include "NetworkAddress.h"
#include "NetworkTransport.h"
#include "SerialTransport.h"

LineTransport* LineTransport::forDevice(const QString& device, const QString& opener,
                                        QObject* parent) {
    if (NetworkAddress::namesNetworkPort(device))
        return new NetworkTransport(opener, parent);
    return new SerialTransport(parent);
}
