// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstdint>

// The Telnet layer of an RFC 2217 connection: commands taken out of the data that arrives,
// whatever the reads cut, and 0xFF doubled in the data that leaves. Nothing else is translated:
// CR, LF and NUL pass as they are.
class TelnetCodec {
public:
    static constexpr std::uint8_t iac = 0xFF;
    static constexpr std::uint8_t will = 0xFB;
    static constexpr std::uint8_t wont = 0xFC;
    static constexpr std::uint8_t doOption = 0xFD;
    static constexpr std::uint8_t dont = 0xFE;
    static constexpr std::uint8_t sb = 0xFA;
    static constexpr std::uint8_t se = 0xF0;
    static constexpr std::uint8_t binary = 0x00;
    static constexpr std::uint8_t echo = 0x01;
    static constexpr std::uint8_t suppressGoAhead = 0x03;
    static constexpr std::uint8_t comPort = 0x2C;
    // A subnegotiation longer than this is no COM-PORT answer; the rest of it is dropped.
    static constexpr qsizetype longestSubnegotiation = 64;

    struct Command {
        std::uint8_t verb; // will, wont, doOption, dont, or sb for a subnegotiation
        std::uint8_t option;
        QByteArray data; // a subnegotiation's bytes after its option, undoubled
    };

    // The data bytes among these, in order; the commands wait in commands().
    QByteArray decode(QByteArrayView bytes);
    QList<Command> takeCommands();
    // True while a subnegotiation has begun and not ended, as when a connection closes in one.
    bool insideSubnegotiation() const { return m_state == State::Sub || m_state == State::SubIac; }

    static QByteArray escape(QByteArrayView data);
    static QByteArray option(std::uint8_t verb, std::uint8_t option);
    static QByteArray subnegotiation(std::uint8_t option, QByteArrayView data);

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    QByteArray m_sub;
    bool m_subOverflow = false;
    QList<Command> m_commands;
};
