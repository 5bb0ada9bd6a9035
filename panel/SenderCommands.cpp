// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "device/SendArguments.h"
#include "line/SerialControl.h"

QString P731k::openDevice() const {
    return unitLine->isOpen() ? unitLine->devicePath() : QString();
}

QString P731k::openPortLabel() const {
    return unitLine->portLabel();
}

bool P731k::portBusy() const {
    return unitLine->inProgress();
}

Outcome P731k::sendForSender(const QList<PlannedFrame>& frames) {
    // Each frame in one write, as SendFrame writes a press's; no press runs in between.
    for (const PlannedFrame& planned : frames)
        if (const Outcome written = unitLine->write(buildFrame(planned.code, planned.payload));
            written.failed())
            return written;
    return Outcome::success();
}

Outcome P731k::drainForSender() {
    return unitLine->drain();
}

void P731k::reportSenderFailure(const QString& description) {
    reportFailure(Outcome::failure(description));
}
