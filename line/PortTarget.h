// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The device behind a port number as the caller found it, with what the operator is told when
// there is none.
struct PortTarget {
    QString device;       // a device path or a network address; empty when the port has none
    QString problem;      // why the settings give the port no device, for the operator
    QStringList doubts;   // sentences on the settings' port lines, told with the devices there are
    QString settingsFile; // the file whose [Ports] section maps the port, for advice
};
