// SPDX-License-Identifier: MIT
// Commands through the sender's own open of the device.
#include "CommandOutlet.h"
#include "SendOutput.h"
#include "device/PortNames.h"
#include "device/StartupSettings.h"
#include "line/SerialControl.h"

namespace {

class DirectOutlet : public CommandOutlet {
public:
    Outcome open(const PortName& port) { return openOwnPort(m_comm, port); }

    Outcome send(QList<PlannedFrame>& frames) override {
        for (PlannedFrame& planned : frames) {
            if (planned.atNextSecond) {
                // Frames before it must not hold it up on the line.
                if (const Outcome drained = m_comm.drain(); drained.failed())
                    return drained;
                fixTimeNow(planned, true);
            }
            if (const Outcome written = m_comm.write(frameOf(planned)); written.failed())
                return written;
        }
        return Outcome::success();
    }

    // A port that is gone may come back: the control tells each write so.
    bool lost() const override { return false; }

    Outcome finish() override {
        const Outcome drained = m_comm.drain();
        // A network port's server may close or reset within the close's last wait.
        const Outcome closed = m_comm.close();
        return drained.failed() ? drained : closed;
    }

private:
    SerialControl m_comm;
};

} // namespace

Outcome openOwnPort(SerialControl& comm, const PortName& port) {
    // The panel's words, so that a failure reads the same from either.
    comm.setChoiceCaption(QStringLiteral("\"Serial Port:\""));
    const Outcome chosen = port.number > 0
                               ? comm.setPort(static_cast<qint16>(port.number),
                                              portTarget(StartupSettings::application, port.number))
                               : comm.setDevice(port.device);
    return chosen.failed() ? chosen : comm.open();
}

std::unique_ptr<CommandOutlet> directOutlet(const PortName& port) {
    auto outlet = std::make_unique<DirectOutlet>();
    if (const Outcome opened = outlet->open(port); opened.failed()) {
        printError(withSent(opened.description(), {}));
        return nullptr;
    }
    return outlet;
}
