// SPDX-License-Identifier: MIT
#include "P731k.h"
#include "Presses.h"
#include "sending/SendArguments.h"

void P731k::sendPress(const Press& press, const QList<PlannedFrame>& frames,
                      std::function<void()> sent) {
    QList<QByteArray> built;
    for (const PlannedFrame& frame : frames) {
        Q_ASSERT(frame.payload.size() == commandInfo(frame.code).payloadLength);
        built << buildFrame(frame.code, frame.payload);
    }
    m_link->press(built, [this, &press, frames, sent = std::move(sent)](const Outcome& outcome,
                                                                        qsizetype failedFrame) {
        if (!outcome.failed()) {
            if (sent)
                sent();
            return;
        }
        reportFailure(
            Outcome::failure(notSentText(press, frames, failedFrame, outcome.description())));
    });
}

void P731k::sendPress(const Press& press, CommandCode code, const QByteArray& payload,
                      std::function<void()> sent) {
    sendPress(press, {PlannedFrame{.code = code, .payload = payload}}, std::move(sent));
}
