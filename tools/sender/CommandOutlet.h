// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "ports/PortName.h"
#include "sending/SendArguments.h"

#include <QList>
#include <memory>

// Where the sender's commands go, one command at a time: the device opened by the sender
// itself, or a running panel that has it open.
class CommandOutlet {
public:
    virtual ~CommandOutlet() = default;

    // One command's frames; a "time now" frame gets the second it lands at here. bytesAfter: the
    // bytes of the commands still to come, which do not go either when this one fails. The
    // failure is the reason in a few words.
    virtual Outcome send(QList<PlannedFrame>& frames, qint64 bytesAfter) = 0;
    // True once nothing more can go this way: a panel that has gone. The device the sender
    // opens itself may come back, and each command tells whether it went.
    virtual bool lost() const { return false; }
    // Everything sent has left; the failure says what stayed.
    virtual Outcome finish() = 0;
    // Of the bytes handed on so far, those known not to have left: after a failure, the last
    // commands these cover did not reach the unit.
    virtual qint64 bytesNotLeft() const { return 0; }
};

// The running panel of this settings file, when it has the port's device open; nothing when
// there is no such panel. A panel that keeps silent is told on standard error, as is one that
// keeps every sender off the device (withheld set: the sender opens nothing either).
std::unique_ptr<CommandOutlet> panelOutlet(const PortName& port, bool& withheld);
// What the sender's own open does once its device has gone: the commands after it fail, or (a
// command stream) the device is opened again once the same device is back, by DeviceReturn's
// rule.
enum class DeviceComesBack { Left, Reopened };
// The device opened by the sender itself, in outlet already while it opens, so that a signal
// that ends the sender meanwhile closes it too; false, outlet empty and the failure told on
// standard error, when it does not open.
bool openDirectOutlet(std::unique_ptr<CommandOutlet>& outlet, const PortName& port,
                      DeviceComesBack comesBack);
