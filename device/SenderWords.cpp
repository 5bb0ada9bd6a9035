// SPDX-License-Identifier: MIT
#include "SenderWords.h"

namespace SenderWords {

namespace {

// The wording for a command sent through the sender's own port: each text points the person back
// at --port or the [Ports] line rather than at a panel.
class ThroughItsPort : public PortWords::WayBack {
public:
    // The second argument plays no part; the retry advice is simply added after the text it is
    // given.
    QString retry(const QString& beforeRetry, int) const override {
        return beforeRetry + QStringLiteral(" send the command again.");
    }
    QString reopen() const override {
        return QStringLiteral("The port is closed; once the device is back, send again to the "
                              "device --port or its [Ports] line names.");
    }
    QString noPort() const override {
        return QStringLiteral("no port is open. Name one with --port, or under [Ports].");
    }
};

} // namespace

// One instance is made on the first call and handed out by reference for the rest of the program.
const PortWords::WayBack& wayBack() {
    static const ThroughItsPort instance;
    return instance;
}

} // namespace SenderWords
