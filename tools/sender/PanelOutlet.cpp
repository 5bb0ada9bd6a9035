// SPDX-License-Identifier: MIT
// Commands through the running panel, which owns the line.
#include "CommandOutlet.h"
#include "PanelClient.h"
#include "SendOutput.h"
#include "line/DeviceIdentity.h"
#include "line/NetworkAddress.h"
#include "ports/PortNames.h"
#include "ports/StartupSettings.h"
#include "sending/SenderWords.h"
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
        // A line lost under the commands queued before this one tells how many bytes of theirs
        // went with it.
        if (!answer.sent)
            m_notLeft = answer.notLeft;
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
        m_lost = answer.lost;
        m_notLeft = answer.notLeft;
        if (answer.sent)
            return Outcome::success();
        if (answer.lost)
            return Outcome::failure(panelLost(answer.reason));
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

// The device as the panel compares it, which it cannot resolve for the sender: a path made
// absolute against the sender's own folder with every link followed, or a device server's
// address for each address its host has, looked up here. None for an address that is no
// address or a host that is not found: the sender's own open says why.
QStringList askedAs(const QString& device) {
    if (device.isEmpty())
        return {};
    if (!NetworkAddress::namesNetworkPort(device))
        return {resolvedDevicePath(device)};
    const NetworkAddress::Parsed parsed = NetworkAddress::parse(device);
    if (!parsed.address)
        return {};
    const NetworkAddress::Endpoint endpoint = NetworkAddress::resolve(*parsed.address);
    QStringList texts;
    for (const QHostAddress& address : endpoint.addresses)
        texts << NetworkAddress::text(parsed.address->telnet, address, endpoint.port);
    return texts;
}

} // namespace

std::unique_ptr<CommandOutlet> panelOutlet(const PortName& port, bool& withheld) {
    auto outlet = std::make_unique<PanelOutlet>();
    const QString settingsFile = SettingsStore::filePath(StartupSettings::application);
    for (const QString& device : askedAs(deviceOf(port))) {
        switch (outlet->client().reach(settingsFile, device)) {
        case PanelClient::Reach::Accepted:
            return outlet;
        case PanelClient::Reach::Silent:
            printError(QStringLiteral("the panel running with ") + settingsFile +
                       QStringLiteral(" did not answer within 2 s; opening ") + port.label() +
                       QStringLiteral(" without it"));
            return nullptr;
        case PanelClient::Reach::Absent:
            if (!outlet->client().unreachable().isEmpty())
                printError(SenderWords::panelUnreachable(settingsFile, port.label(),
                                                         outlet->client().unreachable()));
            return nullptr;
        case PanelClient::Reach::Stranger:
            printError(SenderWords::strangersSocket(outlet->client().strangersSocket(),
                                                    outlet->client().stranger(), port.label()));
            return nullptr;
        case PanelClient::Reach::Withheld:
            printError(withSent(QStringLiteral("Cannot send to ") + port.label() +
                                    QStringLiteral(": ") + outlet->client().withheld(),
                                {}));
            withheld = true;
            return nullptr;
        case PanelClient::Reach::Declined:
            // The panel may have the server open by another of its addresses.
            break;
        }
    }
    return nullptr;
}
