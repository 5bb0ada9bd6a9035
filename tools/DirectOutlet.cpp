// SPDX-License-Identifier: MIT
// Commands through the sender's own open of the device. The line never waits by itself; the
// sender's own process waits for it here, which no other program shares.
#include "CommandOutlet.h"
#include "SendOutput.h"
#include "device/CommandSet.h"
#include "device/PortNames.h"
#include "device/StartupSettings.h"
#include "line/SerialControl.h"

#include <QEventLoop>

namespace {

// The one owner of the sender's own queue.
constexpr SerialControl::Owner sender = 1;

// Runs the events until done is set.
void waitUntil(const bool& done) {
    QEventLoop loop;
    while (!done)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

class DirectOutlet : public CommandOutlet {
public:
    Outcome open(const PortName& port) {
        // The panel's words, so that a failure reads the same from either.
        m_comm.setChoiceCaption(QStringLiteral("\"Serial Port:\""));
        const Outcome chosen =
            port.number > 0 ? m_comm.setPort(static_cast<qint16>(port.number),
                                             portTarget(StartupSettings::application, port.number))
                            : m_comm.setDevice(port.device);
        if (chosen.failed())
            return chosen;
        return waitFor(&SerialControl::opened, [this] { m_comm.open(); });
    }

    Outcome send(QList<PlannedFrame>& frames) override {
        // A line that is not open says why as a write does.
        if (!m_comm.isOpen())
            return m_comm.write(frameOf(frames.first()));
        bool done = false;
        Outcome result = Outcome::success();
        const auto handed = [&](const Outcome& outcome) {
            result = outcome;
            done = true;
        };
        if (frames.last().atNextSecond) {
            PlannedFrame& timed = frames.last();
            const std::optional<QDateTime> second = m_comm.enqueueAtSecond(
                sender,
                [&timed](const QDateTime& at) {
                    timed.payload =
                        timePresetAt(at.time().hour(), at.time().minute(), at.time().second());
                    return frameOf(timed);
                },
                handed);
            if (!second)
                return m_comm.write(frameOf(timed));
        } else {
            QList<QByteArray> built;
            for (const PlannedFrame& planned : std::as_const(frames))
                built << frameOf(planned);
            if (const Outcome queued = m_comm.enqueue(sender, built, handed); queued.failed())
                return queued;
        }
        waitUntil(done);
        return result;
    }

    // A port that is gone may come back: the control tells each write so.
    bool lost() const override { return false; }

    Outcome finish() override {
        Outcome drained = Outcome::success();
        bool done = false;
        m_comm.drain(SerialControl::everyone, [&](const Outcome& outcome) {
            drained = outcome;
            done = true;
        });
        waitUntil(done);
        // A network port's server may close or reset within the close's last wait.
        const Outcome closed = waitFor(&SerialControl::closed, [this] { m_comm.close(); });
        return drained.failed() ? drained : closed;
    }

    qint64 bytesNotLeft() const override { return m_comm.bytesQueued(); }

private:
    template <class Signal> Outcome waitFor(Signal signal, const std::function<void()>& start) {
        bool done = false;
        Outcome result = Outcome::success();
        const QMetaObject::Connection connection =
            QObject::connect(&m_comm, signal, [&](const Outcome& outcome) {
                result = outcome;
                done = true;
            });
        start();
        waitUntil(done);
        QObject::disconnect(connection);
        return result;
    }

    SerialControl m_comm;
};

} // namespace

std::unique_ptr<CommandOutlet> directOutlet(const PortName& port) {
    auto outlet = std::make_unique<DirectOutlet>();
    if (const Outcome opened = outlet->open(port); opened.failed()) {
        printError(withSent(opened.description(), {}));
        return nullptr;
    }
    return outlet;
}
