// SPDX-License-Identifier: MIT
#pragma once

#include "base/Outcome.h"
#include "line/PortTarget.h"

#include <QString>
#include <optional>

// The words of one port's failures, as a program that uses the port tells them: what the port is
// called ("Com1 (/dev/ttyUSB0)"), why it did not open and what to do, what went with a loss. The
// line gives the facts; the program gives its own way back: the panel speaks of its list, the
// sender of --port and [Ports].
class PortWords {
public:
    // What the program's user does to get the port back.
    class WayBack {
    public:
        virtual ~WayBack() = default;
        // After the failure's own first step ("Once its device is there,"), for port n.
        virtual QString retry(const QString& beforeRetry, int portNumber) const = 0;
        // When a port was lost and only the user opens it again.
        virtual QString reopen() const = 0;
        // When no port was ever chosen.
        virtual QString noPort() const = 0;
        // Where the port opens again by itself: once a lost device is back, and once a device
        // that is not there yet is there.
        virtual QString opensWhenBack() const = 0;
        virtual QString opensWhenThere() const = 0;
        // When another device has the name of the port's device, to take that one instead.
        virtual QString useAnother(int portNumber) const = 0;
    };

    explicit PortWords(const WayBack& wayBack) : m_wayBack(&wayBack) {}
    // The same port's words in another program's terms.
    PortWords inTermsOf(const WayBack& wayBack) const {
        PortWords other = *this;
        other.m_wayBack = &wayBack;
        return other;
    }

    // The port the next opens reach, with its device as the program found it.
    void setPort(int portNumber, PortTarget target);
    // A device given by its path, which the next opens reach in place of the port; empty to
    // reach the port again.
    void setDevice(const QString& device);
    // Whoever uses the port opens a lost serial device again by itself, and the words say so.
    void setRecovers(bool recovers) { m_recovers = recovers; }

    int portNumber() const { return m_portNumber; }
    // "Com1 (/dev/ttyS0)" for the device the latest open reached or tried, "Com1" before one,
    // or the device alone when it was given by its path.
    QString label() const;
    // Why the latest open failed, in a few words ("there is no such device"); empty after an
    // open that did not fail.
    const QString& notOpenCause() const { return m_notOpenCause; }

    // Starts an open: the device to open, or the failure of a port that has none (a [Ports]
    // line that names no device, or a system that gives the port none).
    Outcome prepareOpen(QString& device);
    // The words of a failed open (lineOpen: the line opened but could not be set up), with its
    // cause in a few words.
    Outcome openFailed(const Outcome& failed, bool lineOpen);

    // A press's or a command's write that failed: the line not open (the reason it is not, or
    // a loss not yet told), lost with it, or refused.
    Outcome writeFailed(const Outcome& failed, bool lineOpen);
    Outcome readFailed(const Outcome& failed, bool lineOpen);
    // A close that failed, or a loss not yet told when it is the close that finds it.
    Outcome closed(const Outcome& closed);
    Outcome drainFailed(const Outcome& failed);

    // A loss between accesses: its words, to tell now when bytes went with it; otherwise nothing,
    // and the next write tells it.
    std::optional<Outcome> lostUntold(const Outcome& loss);
    // A loss between accesses that the next write tells, whatever went with it.
    void keepLoss(const Outcome& loss);
    // The loss kept was told by the access it failed, so the next write does not tell it again.
    void lossTold();
    // The port left closed since another device has its device's name: found says which.
    QString anotherDevice(const QString& found) const;
    // "Com1 (/dev/ttyUSB0) failed: REASON. The port is closed; … N bytes were not sent."
    QString lossDescription(const QString& reason, qint64 unsent) const;

private:
    Outcome wordOpenFailure(const Outcome& failed, bool lineOpen);
    // What to do once a lost port's device is back.
    QString lossAdvice() const;
    // What to do before the port can open, once it did not.
    QString retryAdvice() const;
    QString describe(const QString& what) const;
    QString unsentText(qint64 unsent, const QString& ending) const;
    bool staysOursWhenLost() const;
    Outcome failedOpen(Outcome::Kind kind, const QString& text, const QString& cause,
                       const QString& beforeRetry);
    // A failure of an access that may have taken the line with it.
    Outcome accessFailed(const QString& text, bool lineOpen) const;

    const WayBack* m_wayBack;
    int m_portNumber = 1;
    PortTarget m_target;
    QString m_fixedDevice;
    QString m_device;
    bool m_recovers = false;
    QString m_notOpenCause;
    QString m_beforeRetry;
    // A loss told to nobody yet: the next write tells it.
    QString m_pendingLoss;
};
