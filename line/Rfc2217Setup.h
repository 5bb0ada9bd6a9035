// SPDX-License-Identifier: MIT
#pragma once

#include "TelnetCodec.h"

#include <QByteArray>
#include <QSet>
#include <array>
#include <cstdint>
#include <optional>

// The client's side of an RFC 2217 set-up of the line, 19200 8N1 without flow control, as
// decisions alone: what it offers, how it answers the server's options, and what the server's
// answers make of the open. It reads and writes nothing; the Telnet layer carries its bytes.
class Rfc2217Setup {
public:
    // The line settings, in the order they are sent (COM-PORT-OPTION SET-BAUDRATE to
    // SET-CONTROL, RFC 2217's commands 1 to 5).
    enum class Setting { Speed, DataBits, Parity, StopBits, FlowControl };
    static constexpr int settingCount = 5;

    enum class Verdict {
        Set,        // the server took every setting
        NoComPort,  // the server refused COM-PORT (DONT)
        NoBinary,   // the server refused binary mode either way
        Unanswered, // a setting has had no answer: `setting`
        NotTaken,   // the server answered a setting with another value: `setting`, `answer`
    };
    struct Result {
        Verdict verdict = Verdict::Set;
        Setting setting = Setting::Speed;
        QByteArray answer; // the value the server said is in effect
    };

    // The options offered and the settings asked for, sent as the connection is made.
    static QByteArray hello();
    // The value asked for a setting.
    static QByteArray valueOf(Setting setting);

    // Takes a command of the server's and returns the answer to send, if any. Answers to the
    // settings count only while the set-up runs.
    QByteArray take(const TelnetCodec::Command& command, bool settingUp);
    // Whether the open is decided: every setting answered, or a refusal.
    bool decided() const;
    // What the answers make of the open, as when the wait for them is over: a setting not
    // answered yet fails it.
    Result result() const;

private:
    std::array<std::optional<QByteArray>, settingCount> m_answers;
    std::optional<Verdict> m_refusal;
    QSet<std::uint8_t> m_refused; // options declined once, never again
};
