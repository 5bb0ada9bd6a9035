// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "line/DeviceFiles.h"
#include "line/DeviceReturn.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// Brings the chosen port back by itself once its device returns: a serial device once the device
// that left is back (DeviceReturn: the same adapter under whatever tty number, whatever a link
// leads to, never a pseudo-terminal's number), a network address once its server serves the line
// to the panel. It looks every second, tries a network address's real open at most every five
// seconds and opens no connection only to look, and never waits: a look at a device is a few
// reads of /dev and /sys, and an open runs by itself.
class PortWatch : public QObject {
    Q_OBJECT

public:
    // lineIsClosed says whether the line is closed and free, the only time to look; device gives
    // the device or address of the port the operator chose, empty when there is none; reopen
    // tries the port again at the device given (where its adapter is now) without a word and
    // tells its result how the open went. files are /dev and /sys.
    using Reopen =
        std::function<void(const QString& device, std::function<void(const Outcome&)> result)>;
    PortWatch(std::function<bool()> lineIsClosed, std::function<QString()> device, Reopen reopen,
              const DeviceFiles& files, QObject* parent = nullptr);

    // The port's device opened: named as the port names it, opened where the open landed.
    void remember(const QString& named, const QString& opened);
    // The operator chose the port: until it opens, whatever comes under its name is its device.
    void forget();
    // Whether the watch opens the device again by itself once it is back.
    bool opensByItself(const QString& device) const;
    // Words where what the device's name reaches now is known not to be the device that left it
    // (another adapter under its name, another terminal under its pseudo-terminal's number);
    // empty otherwise.
    QString notTheOneThatLeft(const QString& device) const;

    // While paused, as when the operator is choosing a device, nothing is tried; resumed, it
    // looks at once.
    void pause();
    void resume();

signals:
    // After every look, for whatever shows the port's state.
    void looked();
    // Another device has the port's device's name, so the port stays closed: the words for the
    // port list and the port's box, told once until the name is free or the device back.
    void anotherDevice(const QString& words);

private:
    // Looking each second; paused by the operator; trying the port, whose open ends first; or
    // both, paused while a try runs.
    enum class State { Looking, Paused, Trying, PausedWhileTrying };
    enum class Move { Pause, Resume, TryBegins, TryEnds };
    // Every change of the state: a pause and a try each end by their own move.
    static State after(State state, Move move);
    // The port being watched, and its tries since the watch began to watch it.
    struct Watched {
        QString device;
        // Tries while the device is there; a device that is there and still does not open waits
        // until it goes and comes back, unless another program holds it: that is tried until free.
        int triesWhilePresent = 0;
        QElapsedTimer sinceNetworkTry;
        // False once the open failed for another reason than a server that does not serve the
        // line (refused, silent, or in use by another client), until the port is chosen again.
        bool mayReopenServer = true;
    };

    void look();
    void lookAtSerialDevice(const QString& device);
    void lookAtNetworkAddress(const QString& address);
    // Tries the port once; then() gets how the open went.
    void tryReopen(const QString& device, std::function<void(const Outcome& opened)> then);
    DeviceReturn returnOf(const QString& device) const;

    std::function<bool()> m_lineIsClosed;
    std::function<QString()> m_device;
    Reopen m_reopen;
    const DeviceFiles& m_files;
    std::optional<DeviceReturn> m_remembered;
    QString m_toldAnother;
    QTimer m_timer;
    State m_state = State::Looking;
    Watched m_watched;
};
