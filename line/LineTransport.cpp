// SPDX-License-Identifier: MIT
#include "LineTransport.h"

#include "NetworkPort.h"
#include "NetworkTransport.h"
#include "SerialTransport.h"

LineTransport* LineTransport::forDevice(const QString& device, const QString& opener,
                                        QObject* parent) {
    if (NetworkPort::namesNetworkPort(device))
        return new NetworkTransport(opener, parent);
    return new SerialTransport(parent);
}
