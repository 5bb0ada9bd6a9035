// SPDX-License-Identifier: MIT
// Commands through the sender's own open of the device. The line never waits by itself; the
// sender's own process waits for it here, which no other program shares.
#include "CommandOutlet.h"
#include "SendOutput.h"
#include "line/DeviceFiles.h"
#include "line/DeviceReturn.h"
#include "line/SerialControl.h"
#include "ports/DeviceWords.h"
#include "ports/PortNames.h"
#include "ports/PortWords.h"
#include "ports/StartupSettings.h"
#include "protocol/CommandSet.h"
#include "sending/SenderWords.h"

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
    explicit DirectOutlet(DeviceComesBack comesBack) : m_comesBack(comesBack) {
        // A loss between commands is told by the next one, or by the end.
        QObject::connect(&m_comm, &SerialControl::lostUntold,
                         [this](const Outcome& loss) { m_port.untoldLoss = loss; });
    }

    // Opens the port's device, or at is where its adapter is now.
    Outcome open(const PortName& port, const QString& at = {}) {
        m_portName = port;
        if (port.number > 0) {
            m_port.number = port.number;
            m_port.target = portTarget(StartupSettings::application, port.number, at);
        } else {
            m_port.byPath = at.isEmpty() ? port.device : at;
        }
        if (const Outcome refused = m_words.prepareOpen(m_port); refused.failed())
            return refused;
        const QString device = m_port.device;
        const Outcome opened =
            waitFor(&SerialControl::opened, [this, &device] { m_comm.open(device); });
        if (m_comm.isOpen() && m_comesBack == DeviceComesBack::Reopened) {
            m_return = DeviceReturn::remember(device, m_comm.openedPath(), DeviceFiles::system());
            m_port.recovers = m_return->opensByItself();
        }
        return opened.failed() ? m_words.openFailed(m_port, opened, m_comm.isOpen()) : opened;
    }

    Outcome send(QList<PlannedFrame>& frames, qint64 bytesAfter) override {
        // The commands after this one do not go either when it fails.
        const auto failed = [this, bytesAfter](Outcome outcome) {
            const Outcome told = m_words.writeFailed(
                m_port, outcome.withUnsent(outcome.unsent() + bytesAfter), m_comm.isOpen());
            // A loss not yet told is told by this write.
            if (outcome.kind() == Outcome::Kind::NotOpen)
                m_port.untoldLoss.reset();
            return told;
        };
        if (!m_comm.isOpen()) {
            if (const Outcome back = openAgain(); back.failed())
                return back;
            // A line that is not open says why as a write does.
            if (!m_comm.isOpen())
                return failed(m_comm.write(frameOf(frames.first())));
        }
        bool done = false;
        Outcome result = Outcome::success();
        const auto handed = [&](const Outcome& outcome) {
            result = outcome.failed() ? failed(outcome) : outcome;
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
                return failed(m_comm.write(frameOf(timed)));
        } else {
            QList<QByteArray> built;
            for (const PlannedFrame& planned : std::as_const(frames))
                built << frameOf(planned);
            if (const Outcome queued = m_comm.enqueue(sender, built, handed); queued.failed())
                return failed(queued);
        }
        // A line that takes no bytes for 2 s fails the wait, as a drain; the frames' own end
        // tells the outcome before it.
        // What the port held then of the commands before, unacknowledged bytes among them, is
        // not known to have left.
        bool handedOrStalled = false;
        m_comm.whenHanded(sender, [&](const Outcome& outcome) {
            if (outcome.kind() == Outcome::Kind::Unsent)
                m_notLeft = outcome.held();
            handedOrStalled = true;
        });
        waitUntil(handedOrStalled);
        // The line tells a loss to the frames it ends, then to whoever tells it: this command
        // has told it, with the bytes that went with it.
        if (done && result.kind() == Outcome::Kind::DeviceLost)
            m_port.untoldLoss.reset();
        return done ? result : Outcome::failure(Outcome::Kind::Unsent, {});
    }

    Outcome finish() override {
        Outcome drained = Outcome::success();
        bool done = false;
        m_comm.drain(SerialControl::everyone, [&](const Outcome& outcome) {
            drained = m_words.drainFailed(m_port, outcome);
            // A failed drain has taken its frames out of the queue.
            m_notLeft = outcome.unsent() + outcome.held();
            done = true;
        });
        waitUntil(done);
        // A network port's server may close or reset within the close's last wait.
        const Outcome ended = waitFor(&SerialControl::closed, [this] { m_comm.close(); });
        const Outcome closed = m_words.closed(m_port, ended);
        if (!ended.failed())
            m_port.untoldLoss.reset();
        return drained.failed() ? drained : closed;
    }

    qint64 bytesNotLeft() const override { return std::max(m_notLeft, m_comm.bytesQueued()); }

private:
    // The device that was lost, opened again where the same device is back; a failure only
    // where another device has its name.
    Outcome openAgain() {
        if (!m_return)
            return Outcome::success();
        const DeviceReturn::Finding found = m_return->look(DeviceFiles::system());
        switch (found.verdict) {
        case DeviceReturn::Verdict::Back:
            return open(m_portName, found.device);
        case DeviceReturn::Verdict::Another:
            return Outcome::failure(
                Outcome::Kind::NotOpen,
                m_words.anotherDevice(m_port, DeviceWords::anotherDevice(m_return->name, found.now,
                                                                         *m_return->adapter)));
        case DeviceReturn::Verdict::Away:
        case DeviceReturn::Verdict::NotByItself:
            break;
        }
        return Outcome::success();
    }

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

    const DeviceComesBack m_comesBack;
    PortName m_portName;
    // What the latest open reached, for a stream that opens it again.
    std::optional<DeviceReturn> m_return;
    SerialControl m_comm;
    const PortWords m_words{SenderWords::wayBack()};
    // The port as its words tell it: the device to open, why it did not, a loss not yet told.
    PortWords::Port m_port;
    qint64 m_notLeft = 0;
};

} // namespace

bool openDirectOutlet(std::unique_ptr<CommandOutlet>& outlet, const PortName& port,
                      DeviceComesBack comesBack) {
    auto made = std::make_unique<DirectOutlet>(comesBack);
    DirectOutlet& direct = *made;
    outlet = std::move(made);
    if (const Outcome opened = direct.open(port); opened.failed()) {
        outlet.reset();
        printError(withSent(opened.description(), {}));
        return false;
    }
    return true;
}
