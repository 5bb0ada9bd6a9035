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

    // The port the words are about, as its owner keeps it: the words keep nothing of the line.
    struct Port {
        // The port the next opens reach, with its device as the program found it.
        int number = 1;
        PortTarget target;
        // A device given by its path, which the next opens reach in place of the port; empty to
        // reach the port again.
        QString byPath;
        // The device the latest open reached or tried.
        QString device;
        // Whoever uses the port opens a lost serial device again by itself, and the words say so.
        bool recovers = false;
        // Why the latest open failed, in a few words ("there is no such device"), and what comes
        // before trying again; empty after an open that did not fail.
        QString notOpenCause;
        QString beforeRetry;
        // A loss between accesses told to nobody yet: the next write tells it.
        std::optional<Outcome> untoldLoss;
    };

    explicit PortWords(const WayBack& wayBack) : m_wayBack(&wayBack) {}
    // The same words in another program's terms.
    PortWords inTermsOf(const WayBack& wayBack) const { return PortWords(wayBack); }

    // "Com1 (/dev/ttyS0)" for the device the latest open reached or tried, "Com1" before one,
    // or the device alone when it was given by its path.
    QString label(const Port& port) const;

    // Starts an open: port's device becomes the one to open, or the failure of a port that has
    // none (a [Ports] line that names no device, or a system that gives the port none), with its
    // cause kept in port. A loss not yet told is forgotten.
    Outcome prepareOpen(Port& port) const;
    // The words of a failed open (lineOpen: the line opened but could not be set up), with its
    // cause in a few words; that cause is kept in port.
    Outcome openFailed(Port& port, const Outcome& failed, bool lineOpen) const;

    // A press's or a command's write that failed: the line not open (the reason it is not, or
    // the port's loss not yet told, which the owner then counts as told), lost with it, or
    // refused.
    Outcome writeFailed(const Port& port, const Outcome& failed, bool lineOpen) const;
    Outcome readFailed(const Port& port, const Outcome& failed, bool lineOpen) const;
    // A close that failed, or the port's loss not yet told when it is the close that finds it.
    Outcome closed(const Port& port, const Outcome& closed) const;
    Outcome drainFailed(const Port& port, const Outcome& failed) const;

    // A loss between accesses, in words.
    Outcome lost(const Port& port, const Outcome& loss) const;
    // The port left closed since another device has its device's name: found says which.
    QString anotherDevice(const Port& port, const QString& found) const;
    // "Com1 (/dev/ttyUSB0) failed: REASON. The port is closed; … N bytes were not sent."
    QString lossDescription(const Port& port, const QString& reason, qint64 unsent) const;

private:
    Outcome wordOpenFailure(Port& port, const Outcome& failed, bool lineOpen) const;
    // What to do once a lost port's device is back.
    QString lossAdvice(const Port& port) const;
    // What to do before the port can open, once it did not.
    QString retryAdvice(const Port& port) const;
    QString unsentText(const Port& port, qint64 unsent, const QString& ending) const;
    // A failure of an access that may have taken the line with it.
    Outcome accessFailed(const Port& port, const QString& text, bool lineOpen) const;

    const WayBack* m_wayBack;
};
