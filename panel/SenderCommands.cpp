// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "device/SendArguments.h"
#include "line/SerialControl.h"

QString P731k::openDevice() const {
    return MSComm1->isOpen() ? MSComm1->devicePath() : QString();
}

QString P731k::openPortLabel() const {
    return MSComm1->portLabel();
}

bool P731k::portBusy() const {
    return MSComm1->inProgress();
}

Outcome P731k::sendForSender(const QList<PlannedFrame>& frames) {
    // Each frame in one write, as SendFrame writes a press's; no press runs in between.
    for (const PlannedFrame& planned : frames)
        if (const Outcome written = MSComm1->write(buildFrame(planned.code, planned.payload));
            written.failed())
            return written;
    return Outcome::success();
}

void P731k::reportSenderFailure(const QString& description) {
    reportFailure(Outcome::failure(description));
}
