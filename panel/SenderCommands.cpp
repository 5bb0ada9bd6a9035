// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "SendArguments.h"
#include "line/MSComm.h"

QString P731k::openDevice() const {
    return MSComm1->PortOpen() ? MSComm1->devicePath() : QString();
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
        if (const Outcome written =
                MSComm1->setOutput(buildFrame(planned.code, planned.payload, FrameTrailer));
            written.failed())
            return written;
    return Outcome::success();
}

void P731k::reportSenderFailure(const QString& description) {
    reportFailure(Outcome::failure(description));
}
