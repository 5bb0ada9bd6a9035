// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceFiles.h"
#include "UsbIdentity.h"

#include <QString>
#include <optional>

// Which device a port opens again by itself once its device is back: the one that left. A USB
// adapter is known by its vendor, product and serial number, else by its USB socket, and is found
// under whatever tty number it comes back with, whatever name the port gives it. Any other device
// reached through a link is what the operator named, so whatever the link leads to is the port's
// device; a fixed port (ttyS0) is its name. A pseudo-terminal is never opened again by itself:
// its number goes to the next terminal as soon as it is free.
struct DeviceReturn {
    enum class Rule { Never, ByLink, ByName, ByAdapter };
    Rule rule = Rule::Never;
    QString name;                       // the path the port names
    std::optional<UsbIdentity> adapter; // for ByAdapter

    // Taken once the port is open: namedPath as the port names it, openedPath where the open
    // landed (DeviceIdentity::ofOpen's canonical path).
    static DeviceReturn remember(const QString& namedPath, const QString& openedPath,
                                 const DeviceFiles& files);
    // For a port that has not opened since it was chosen: there is nothing to compare with, so
    // whatever comes under its name is its device, except under a pseudo-terminal's number.
    static DeviceReturn unopened(const QString& namedPath);

    bool opensByItself() const { return rule != Rule::Never; }

    enum class Verdict {
        Back,        // the device that left is there: open device
        Away,        // nothing is there yet
        Another,     // another device has the name: leave it closed
        NotByItself, // the port is opened again only when it is chosen again
    };
    struct Finding {
        Verdict verdict = Verdict::Away;
        QString device;                 // for Back
        std::optional<UsbIdentity> now; // for Another, where the device there is a USB adapter
    };
    Finding look(const DeviceFiles& files) const;
};
