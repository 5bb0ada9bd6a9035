// SPDX-License-Identifier: MIT
// Commands through the running panel, which owns the line.
#include "CommandOutlet.h"
#include "PanelClient.h"
#include "SendOutput.h"
#include "device/PortNames.h"
#include "device/StartupSettings.h"
#include "line/LineTiming.h"
#include "settings/SettingsStore.h"

#include <climits>

namespace {

class PanelOutlet : public CommandOutlet {
public:
    PanelClient& client() { return m_client; }

    Outcome send(QList<PlannedFrame>& frames) override {
        QStringList words = frames.last().command.split(u' ');
        // The panel never waits: the sender waits for the second and sends the time it is.
        if (frames.last().atNextSecond) {
            fixTimeNow(frames.last(), true);
            words = QStringList{words.first(), QString::fromLatin1(frames.last().payload)};
        }
        const PanelClient::Answer answer = m_client.send(words);
        m_lost = answer.lost;
        if (answer.sent)
            for (const PlannedFrame& planned : frames)
                m_handed += frameOf(planned).size();
        return answer.sent ? Outcome::success() : Outcome::failure(answer.reason);
    }

    bool lost() const override { return m_lost; }
    // The panel's answers say only that it queued the frames: its drain says whether they left.
    Outcome finish() override {
        // As long as the panel's own drain may take, and an answer's wait beyond it.
        const qint64 waitMs =
            2 * LineTiming::wireTimeMs(m_handed) + 1000 + PanelClient::answerWaitMs;
        const PanelClient::Answer answer =
            m_client.drain(static_cast<int>(std::min<qint64>(waitMs, INT_MAX)));
        if (answer.sent)
            return Outcome::success();
        if (answer.lost)
            return Outcome::failure(
                QStringLiteral("The commands queued in the panel were not sent: ") + answer.reason);
        return Outcome::failure(answer.reason);
    }

private:
    PanelClient m_client;
    bool m_lost = false;
    qint64 m_handed = 0; // bytes of the frames the panel took
};

QString deviceOf(const PortName& port) {
    if (port.number == 0)
        return port.device;
    return hostDeviceForPort(StartupSettings::application, port.number).device;
}

} // namespace

std::unique_ptr<CommandOutlet> panelOutlet(const PortName& port) {
    auto outlet = std::make_unique<PanelOutlet>();
    const QString settingsFile = SettingsStore::filePath(StartupSettings::application);
    switch (outlet->client().reach(settingsFile, deviceOf(port))) {
    case PanelClient::Reach::Accepted:
        return outlet;
    case PanelClient::Reach::Silent:
        printError(QStringLiteral("the panel running with ") + settingsFile +
                   QStringLiteral(" did not answer within 2 s; opening ") + port.label() +
                   QStringLiteral(" without it"));
        return nullptr;
    case PanelClient::Reach::Absent:
    case PanelClient::Reach::Declined:
        break;
    }
    return nullptr;
}
