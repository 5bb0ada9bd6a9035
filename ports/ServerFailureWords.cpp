// SPDX-License-Identifier: MIT
#include "ServerFailureWords.h"

#include "line/LineTiming.h"
#include "line/NetworkAddress.h"

namespace {

using Fault = Outcome::ServerFault;

QString settingName(int setting) {
    switch (setting) {
    case 0:
        return QStringLiteral("the speed (%1 baud)").arg(LineTiming::baudRate);
    case 1:
        return QStringLiteral("the data bits (%1)").arg(LineTiming::dataBits);
    case 2:
        return QStringLiteral("the parity (none)");
    case 3:
        return QStringLiteral("the stop bits (%1)").arg(LineTiming::stopBits);
    default:
        return QStringLiteral("the flow control (none)");
    }
}

QString seconds(int ms) {
    return QString::number(ms / 1000.0);
}

} // namespace

ServerFailure notAnAddress(const QString& text) {
    if (const std::optional<QString> label = NetworkAddress::overlongLabel(text)) {
        const QString cause =
            QStringLiteral("\"%1\" is no network port: a label of a host name is at most %2 "
                           "characters, and \"%3\" has %4")
                .arg(text, QString::number(NetworkAddress::labelAtMost), *label,
                     QString::number(label->size()));
        return {cause, cause + u'.'};
    }
    const QString cause = QStringLiteral("\"%1\" is no network port").arg(text);
    return {cause, cause + QStringLiteral(". Write tcp://HOST:PORT or rfc2217://HOST:PORT, with an "
                                          "IPv6 address in brackets ([::1]).")};
}

ServerFailure explainServerFailure(const Outcome& failed, const QString& device) {
    const Outcome::ServerFacts& facts = failed.server();
    // One pass: an IPv6 zone ("fe80::1%2") holds a percent sign.
    const QString where = QStringLiteral("%1 port %2").arg(facts.host, QString::number(facts.port));
    const auto withAdvice = [](const QString& cause, const QString& advice) {
        return ServerFailure{cause, cause + advice};
    };
    switch (facts.fault) {
    case Fault::NotAnAddress:
        return notAnAddress(device);
    case Fault::Silent:
        return withAdvice(QStringLiteral("the device server at %1 did not answer within %2 seconds")
                              .arg(where, seconds(facts.waitMs)),
                          QStringLiteral(". Check that it is switched on and on the network."));
    case Fault::ConnectionRefused:
        return withAdvice(
            QStringLiteral("the device server at %1 refused the connection").arg(where),
            QStringLiteral(". Check the port number and that the server serves it."));
    case Fault::NoAddress:
        return withAdvice(
            QStringLiteral("this computer finds no address for the device server \"%1\"")
                .arg(facts.host),
            QStringLiteral(". Check the name, or give its IP address."));
    case Fault::Unreachable:
        return withAdvice(QStringLiteral("the device server at %1 cannot be reached").arg(where),
                          QStringLiteral(".\n(%1)").arg(failed.description()));
    case Fault::Closed:
        if (facts.said.isEmpty())
            return withAdvice(QStringLiteral("the device server closed the connection"),
                              QStringLiteral("."));
        return withAdvice(QStringLiteral("the device server said \"") + facts.said +
                              QStringLiteral("\" and closed the connection"),
                          QStringLiteral("."));
    case Fault::InUse:
        return withAdvice(QStringLiteral("the port is in use by another client of the device "
                                         "server, which said \"") +
                              facts.said + u'"',
                          QStringLiteral("."));
    case Fault::ClosedWhileSettingUp:
        return withAdvice(QStringLiteral("the device server closed the connection while the line "
                                         "was being set up"),
                          QStringLiteral("."));
    case Fault::NoComPort:
        return withAdvice(QStringLiteral("the device server does not take RFC 2217 (it refused "
                                         "the COM-PORT option)"),
                          QStringLiteral(". Use tcp:// for a raw port."));
    case Fault::NoBinary:
        return withAdvice(QStringLiteral("the device server refused binary mode, so frames would "
                                         "not pass unchanged"),
                          QStringLiteral("."));
    case Fault::SettingUnanswered:
        return withAdvice(QStringLiteral("the device server did not answer the setting of %1 "
                                         "within %2 seconds (RFC 2217)")
                              .arg(settingName(facts.setting), seconds(facts.waitMs)),
                          QStringLiteral(". Check that its port is set up for RFC 2217, or use "
                                         "tcp:// for a raw port."));
    case Fault::SettingNotTaken:
        return withAdvice(
            QStringLiteral("the device server did not take %1: it answered %2")
                .arg(settingName(facts.setting), QString::fromLatin1(facts.answer.toHex(' '))),
            QStringLiteral("."));
    case Fault::None:
        break;
    }
    return {failed.cause(), failed.description()};
}
