// SPDX-License-Identifier: MIT
// Commands through the running panel, which owns the line.
#include "CommandOutlet.h"
#include "PanelClient.h"
#include "SendOutput.h"
#include "device/PortNames.h"
#include "device/StartupSettings.h"
#include "settings/SettingsStore.h"

#include <QDateTime>

namespace {

class PanelOutlet : public CommandOutlet {
public:
    PanelClient& client() { return m_client; }

    // The panel words a command's failure, with its own bytes not sent; those after it the
    // sender tells by name.
    Outcome send(QList<PlannedFrame>& frames, qint64 /*bytesAfter*/) override {
        // The panel places "time now" on its line and says which second it named.
        const PanelClient::Answer answer = m_client.send(frames.last().command.split(u' '));
        m_lost = answer.lost;
        if (answer.sent && frames.last().atNextSecond && answer.secondMs >= 0) {
            const QTime time = QDateTime::fromMSecsSinceEpoch(answer.secondMs).time();
            frames.last().payload = timePresetAt(time.hour(), time.minute(), time.second());
        }
        return answer.sent ? Outcome::success() : Outcome::failure(answer.reason);
    }

    bool lost() const override { return m_lost; }
    // The panel's answers say only that it queued the frames: its drain says whether they left.
    Outcome finish() override {
        const PanelClient::Answer answer = m_client.drain();
        m_notLeft = answer.notLeft;
        if (answer.sent)
            return Outcome::success();
        if (answer.lost)
            return Outcome::failure(
                QStringLiteral("The commands queued in the panel were not sent: ") + answer.reason);
        return Outcome::failure(answer.reason);
    }

    qint64 bytesNotLeft() const override { return m_notLeft; }

private:
    PanelClient m_client;
    bool m_lost = false;
    qint64 m_notLeft = 0;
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
