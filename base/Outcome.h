// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The result of a platform access: success, or a failure with a kind for the code that words it
// or acts on it, and its facts. A lower layer's failure carries its cause (the system's, Qt's or
// a device server's own reason) and what it knows (the device, the bytes that did not go); the
// program that shows it words it, once, in its own terms.
class [[nodiscard]] Outcome {
public:
    enum class Kind {
        None,              // success
        Unspecified,       // a failure the code does not tell apart
        NotOpen,           // the line is not open
        Refused,           // the line or the device did not take the access
        DeviceLost,        // the device or the connection went; the line is closed
        Unsent,            // queued bytes did not leave
        NoSuchDevice,      // the system has no device of that name
        Busy,              // another program holds the device
        ExclusiveLeft,     // the kernel's exclusive hold refuses the open, though no process holds
                           // the device's lock and none of this user's has it open
        PermissionDenied,  // the user may not open the device
        NotSerial,         // the device is no serial port
        NoHardware,        // the device name has no serial hardware behind it
        CannotOpen,        // the device did not open for another reason, which the cause gives
        ServerUnavailable, // a device server did not answer or would not serve the line
        Missed,            // a frame that names a moment could no longer reach it
        FileFaulty,        // a file is left as it is while a line of it cannot be read
    };

    // For ServerUnavailable: what the device server did.
    enum class ServerFault {
        None,
        NotAnAddress,         // the text is no network port
        Silent,               // no answer within `waitMs`
        ConnectionRefused,    // the server's system refused the connection
        NoAddress,            // the host name has no address
        Unreachable,          // the server cannot be reached; the description is Qt's reason
        Closed,               // the server accepted and closed, saying `said` (or nothing)
        InUse,                // the server serves the port to another client, saying `said`
        ClosedWhileSettingUp, // the server closed, saying nothing, during the RFC 2217 set-up
        NoComPort,            // the server refused the COM-PORT option (RFC 2217)
        NoBinary,             // the server refused binary mode
        SettingUnanswered,    // no answer to `setting` within `waitMs` (RFC 2217)
        SettingNotTaken,      // the server answered `setting` with `answer`
    };
    struct ServerFacts {
        ServerFault fault = ServerFault::None;
        QString host;
        quint16 port = 0;
        int waitMs = 0;
        QString said;     // the server's own printable words
        int setting = -1; // the line setting, in RFC 2217's order from 0 (the speed)
        QByteArray answer;
    };

    static Outcome success() { return Outcome(); }
    static Outcome failure(QString description) {
        return Outcome(Kind::Unspecified, std::move(description));
    }
    static Outcome failure(Kind kind, QString description) {
        return Outcome(kind, std::move(description));
    }

    bool failed() const { return m_kind != Kind::None; }
    Kind kind() const { return m_kind; }
    // The words of a worded failure; a lower layer's cause.
    const QString& description() const { return m_description; }
    // The cause in a few words, where the description says more (what to do, Qt's own words).
    const QString& cause() const { return m_cause.isEmpty() ? m_description : m_cause; }
    Outcome& withCause(QString cause) {
        m_cause = std::move(cause);
        return *this;
    }

    // Bytes that did not go: queued or written and lost with the line, or given up.
    qint64 unsent() const { return m_unsent; }
    Outcome& withUnsent(qint64 bytes) {
        m_unsent = bytes;
        return *this;
    }
    // Bytes the port still holds, which may yet go when the line takes bytes again.
    qint64 held() const { return m_held; }
    Outcome& withHeld(qint64 bytes) {
        m_held = bytes;
        return *this;
    }

    // For Busy: the process that holds the device, its program and its user, where the kernel
    // tells them.
    const QString& holderProgram() const { return m_holderProgram; }
    qint64 holderPid() const { return m_holderPid; }
    const std::optional<uint>& holderUid() const { return m_holderUid; }
    const QString& holderUser() const { return m_holderUser; }
    Outcome& withHolder(QString program, qint64 pid, std::optional<uint> uid = {},
                        QString user = {}) {
        m_holderProgram = std::move(program);
        m_holderPid = pid;
        m_holderUid = uid;
        m_holderUser = std::move(user);
        return *this;
    }

    const ServerFacts& server() const { return m_server; }
    Outcome& withServer(ServerFacts facts) {
        m_server = std::move(facts);
        return *this;
    }

private:
    Outcome() = default;
    Outcome(Kind kind, QString description)
        : m_kind(kind == Kind::None ? Kind::Unspecified : kind),
          m_description(std::move(description)) {}

    Kind m_kind = Kind::None;
    QString m_description;
    QString m_cause;
    qint64 m_unsent = 0;
    qint64 m_held = 0;
    QString m_holderProgram;
    qint64 m_holderPid = 0;
    std::optional<uint> m_holderUid;
    QString m_holderUser;
    ServerFacts m_server;
};
