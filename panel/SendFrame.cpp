// SPDX-License-Identifier: MIT
#include "NotSent.h"
#include "P731k.h"

void P731k::sendFrames(const QList<Frame>& frames, std::function<void()> sent) {
    QList<QByteArray> built;
    for (const Frame& frame : frames) {
        Q_ASSERT(frame.payload.size() == commandInfo(frame.code).payloadLength);
        built << buildFrame(frame.code, frame.payload);
    }
    m_link->press(built, [this, frames, sent = std::move(sent)](const Outcome& outcome,
                                                                qsizetype failedFrame) {
        if (!outcome.failed()) {
            if (sent)
                sent();
            return;
        }
        const Frame& failed = frames.at(failedFrame);
        reportFailure(
            Outcome::failure(notSentText(failed.code, failed.payload, outcome.description())));
    });
}

void P731k::sendFrame(CommandCode code, const QByteArray& payload, std::function<void()> sent) {
    sendFrames({{code, payload}}, std::move(sent));
}
