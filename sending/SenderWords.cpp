// SPDX-License-Identifier: MIT
#include "SenderWords.h"

namespace SenderWords {

namespace {

class ThroughItsPort : public PortWords::WayBack {
public:
    QString retry(const QString& beforeRetry, int) const override {
        return beforeRetry + QStringLiteral(" send the command again.");
    }
    QString reopen() const override {
        return QStringLiteral("The port is closed; once the device is back, send again to the "
                              "device that --port or its [Ports] line names.");
    }
    QString noPort() const override {
        return QStringLiteral("no port is open. Name one with --port, or under [Ports].");
    }
    // A command stream opens its device again once the same device is back.
    QString opensWhenBack() const override {
        return QStringLiteral("The port is closed; the next lines go to it once the device that "
                              "--port or its [Ports] line names is back.");
    }
    QString opensWhenThere() const override {
        return QStringLiteral("The next lines go to it once the device that --port or its "
                              "[Ports] line names is there.");
    }
    QString useAnother(int) const override {
        return QStringLiteral("To use the device there, start vx731k-send again.");
    }
};

} // namespace

const PortWords::WayBack& wayBack() {
    static const ThroughItsPort instance;
    return instance;
}

QString panelUnreachable(const QString& settingsFile, const QString& port, const QString& why) {
    return QStringLiteral("no panel running with ") + settingsFile +
           QStringLiteral(" can be reached: ") + why + QStringLiteral("; opening ") + port +
           QStringLiteral(" without it");
}

QString strangersSocket(const QString& socket, const std::optional<uint>& user,
                        const QString& port) {
    return socket + QStringLiteral(" belongs to ") +
           (user ? QStringLiteral("user ") + QString::number(*user)
                 : QStringLiteral("a user the system does not name")) +
           QStringLiteral(", not to this user: it is no panel of this user's and was sent "
                          "nothing; opening ") +
           port + QStringLiteral(" without it");
}

QString panelFull(int most) {
    return QStringLiteral("the panel serves %1 senders already, the most it takes at once; send "
                          "again once one of them has ended.")
        .arg(most);
}

QString streamKind(Outcome::Kind kind) {
    switch (kind) {
    case Outcome::Kind::DeviceLost:
        return QStringLiteral("lost");
    case Outcome::Kind::NotOpen:
        return QStringLiteral("closed");
    case Outcome::Kind::Refused:
        return QStringLiteral("refused");
    case Outcome::Kind::Unsent:
        return QStringLiteral("unsent");
    case Outcome::Kind::Missed:
        return QStringLiteral("missed");
    case Outcome::Kind::Busy:
    case Outcome::Kind::ExclusiveLeft:
        return QStringLiteral("busy");
    case Outcome::Kind::NoSuchDevice:
    case Outcome::Kind::PermissionDenied:
    case Outcome::Kind::NotSerial:
    case Outcome::Kind::NoHardware:
    case Outcome::Kind::CannotOpen:
    case Outcome::Kind::ServerUnavailable:
        return QStringLiteral("unopened");
    case Outcome::Kind::None:
    case Outcome::Kind::Unspecified:
    case Outcome::Kind::FileFaulty:
        break;
    }
    return QStringLiteral("failed");
}

QString streamKind(StreamFault fault) {
    switch (fault) {
    case StreamFault::Syntax:
        return QStringLiteral("syntax");
    case StreamFault::PanelGone:
        return QStringLiteral("panel");
    }
    return {};
}

} // namespace SenderWords
