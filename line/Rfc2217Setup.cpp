// SPDX-License-Identifier: MIT
#include "Rfc2217Setup.h"

#include "LineTiming.h"

#include <algorithm>

namespace {

using C = TelnetCodec;

// The COM-PORT-OPTION values for 19200 8N1 without flow control (RFC 2217: SET-BAUDRATE as four
// bytes in network order, SET-DATASIZE 8, SET-PARITY 1 none, SET-STOPSIZE 1 one, SET-CONTROL 1
// no flow control).
const std::array<QByteArray, Rfc2217Setup::settingCount> settingValues = {
    QByteArray("\x00\x00\x4B\x00", 4),
    QByteArray("\x08", 1),
    QByteArray("\x01", 1),
    QByteArray("\x01", 1),
    QByteArray("\x01", 1),
};
static_assert(LineTiming::baudRate == 0x4B00, "the speed setting above spells the baud rate");
// A server answers each setting with its command plus 100 and the value in effect.
constexpr int serverAnswerOffset = 100;

bool isOurs(std::uint8_t option) {
    return option == C::comPort || option == C::binary || option == C::suppressGoAhead;
}

} // namespace

QByteArray Rfc2217Setup::valueOf(Setting setting) {
    return settingValues.at(static_cast<std::size_t>(setting));
}

QByteArray Rfc2217Setup::hello() {
    QByteArray hello = C::option(C::will, C::comPort) + C::option(C::will, C::binary) +
                       C::option(C::doOption, C::binary) + C::option(C::will, C::suppressGoAhead) +
                       C::option(C::doOption, C::suppressGoAhead) + C::option(C::dont, C::echo);
    for (int i = 0; i < settingCount; ++i)
        hello += C::subnegotiation(C::comPort, QByteArray(1, char(i + 1)) + settingValues.at(i));
    return hello;
}

QByteArray Rfc2217Setup::take(const TelnetCodec::Command& command, bool settingUp) {
    switch (command.verb) {
    case C::doOption:
        if (!isOurs(command.option) && !m_refused.contains(command.option)) {
            m_refused.insert(command.option);
            return C::option(C::wont, command.option);
        }
        break;
    case C::will:
        if (!isOurs(command.option) && command.option != C::echo &&
            !m_refused.contains(command.option)) {
            m_refused.insert(command.option);
            return C::option(C::dont, command.option);
        }
        break;
    case C::dont:
    case C::wont:
        // A server may decline COM-PORT as a client (WONT, the server is none); DONT refuses it.
        if (command.verb == C::dont && command.option == C::comPort)
            m_refusal = Verdict::NoComPort;
        else if (command.option == C::binary)
            m_refusal = Verdict::NoBinary;
        break;
    case C::sb: {
        // Only the answers the open waits for are kept; notifications of line and modem state
        // and anything else end here.
        if (!settingUp || command.option != C::comPort || command.data.isEmpty())
            break;
        const int setting = static_cast<std::uint8_t>(command.data.at(0)) - serverAnswerOffset;
        if (setting >= 1 && setting <= settingCount)
            m_answers.at(setting - 1) = command.data.mid(1);
        break;
    }
    default:
        break;
    }
    return {};
}

bool Rfc2217Setup::decided() const {
    return m_refusal ||
           std::all_of(m_answers.begin(), m_answers.end(),
                       [](const std::optional<QByteArray>& answer) { return answer.has_value(); });
}

Rfc2217Setup::Result Rfc2217Setup::result() const {
    if (m_refusal)
        return {*m_refusal, {}, {}};
    for (int i = 0; i < settingCount; ++i) {
        const std::optional<QByteArray>& answer = m_answers.at(i);
        const auto setting = static_cast<Setting>(i);
        if (!answer)
            return {Verdict::Unanswered, setting, {}};
        if (*answer != settingValues.at(i))
            return {Verdict::NotTaken, setting, *answer};
    }
    return {Verdict::Set, {}, {}};
}
