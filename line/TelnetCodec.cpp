// SPDX-License-Identifier: MIT
#include "TelnetCodec.h"

#include <initializer_list>
#include <utility>

QByteArray TelnetCodec::decode(QByteArrayView bytes) {
    QByteArray data;
    data.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (m_state) {
        case State::Data:
            if (byte == iac)
                m_state = State::Iac;
            else
                data.append(c);
            break;
        case State::Iac:
            if (byte == iac) {
                data.append(c);
                m_state = State::Data;
            } else if (byte >= will && byte <= dont) {
                m_verb = byte;
                m_state = State::Verb;
            } else if (byte == sb) {
                m_sub.clear();
                m_subOverflow = false;
                m_state = State::Sub;
            } else {
                // NOP, go-ahead and the like carry nothing for a serial line; a stray byte
                // after IAC vanishes with it.
                m_state = State::Data;
            }
            break;
        case State::Verb:
            m_commands.append({m_verb, byte, {}});
            m_state = State::Data;
            break;
        case State::Sub:
            if (byte == iac) {
                m_state = State::SubIac;
            } else if (m_sub.size() < longestSubnegotiation + 1) {
                m_sub.append(c);
            } else {
                m_subOverflow = true;
            }
            break;
        case State::SubIac:
            if (byte == iac) {
                if (m_sub.size() < longestSubnegotiation + 1)
                    m_sub.append(c);
                else
                    m_subOverflow = true;
                m_state = State::Sub;
            } else {
                // SE ends it; anything else ends it too, as a broken server would.
                if (!m_sub.isEmpty() && !m_subOverflow)
                    m_commands.append({sb, static_cast<std::uint8_t>(m_sub.at(0)), m_sub.mid(1)});
                m_sub.clear();
                m_state = State::Data;
            }
            break;
        }
    }
    return data;
}

QList<TelnetCodec::Command> TelnetCodec::takeCommands() {
    return std::exchange(m_commands, {});
}

QByteArray TelnetCodec::escape(QByteArrayView data) {
    QByteArray escaped;
    escaped.reserve(data.size() + data.count(char(iac)));
    for (const char c : data) {
        escaped.append(c);
        if (static_cast<std::uint8_t>(c) == iac)
            escaped.append(c);
    }
    return escaped;
}

namespace {
QByteArray bytes(std::initializer_list<std::uint8_t> values) {
    QByteArray out;
    for (const std::uint8_t value : values)
        out.append(static_cast<char>(value));
    return out;
}
} // namespace

QByteArray TelnetCodec::option(std::uint8_t verb, std::uint8_t optionCode) {
    return bytes({iac, verb, optionCode});
}

QByteArray TelnetCodec::subnegotiation(std::uint8_t optionCode, QByteArrayView data) {
    return bytes({iac, sb, optionCode}) + escape(data) + bytes({iac, se});
}
