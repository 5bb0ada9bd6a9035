// SPDX-License-Identifier: MIT
#include "TelnetLayer.h"

namespace {

Outcome outcomeOf(const Rfc2217Setup::Result& result, int waitMs) {
    using V = Rfc2217Setup::Verdict;
    using Fault = Outcome::ServerFault;
    Outcome::ServerFacts facts;
    switch (result.verdict) {
    case V::Set:
        return Outcome::success();
    case V::NoComPort:
        facts.fault = Fault::NoComPort;
        break;
    case V::NoBinary:
        facts.fault = Fault::NoBinary;
        break;
    case V::Unanswered:
        facts.fault = Fault::SettingUnanswered;
        facts.waitMs = waitMs;
        facts.setting = static_cast<int>(result.setting);
        break;
    case V::NotTaken:
        facts.fault = Fault::SettingNotTaken;
        facts.setting = static_cast<int>(result.setting);
        facts.answer = result.answer;
        break;
    }
    return Outcome::failure(Outcome::Kind::ServerUnavailable, {}).withServer(std::move(facts));
}

} // namespace

QByteArray TelnetLayer::start() {
    m_codec = TelnetCodec();
    m_setup = Rfc2217Setup();
    return Rfc2217Setup::hello();
}

QByteArray TelnetLayer::decode(QByteArrayView bytes, bool settingUp, QByteArray& reply) {
    const QByteArray data = m_codec.decode(bytes);
    for (const TelnetCodec::Command& command : m_codec.takeCommands())
        reply += m_setup.take(command, settingUp);
    return data;
}

std::optional<Outcome> TelnetLayer::decided() const {
    if (!m_setup.decided())
        return std::nullopt;
    return outcomeOf(m_setup.result(), 0);
}

Outcome TelnetLayer::timedOut(int waitMs) const {
    return outcomeOf(m_setup.result(), waitMs);
}
