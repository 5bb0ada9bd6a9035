// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The result of a platform access: success, or a failure with a description for people and a
// kind for the code that words it or acts on it.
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
        PermissionDenied,  // the user may not open the device
        NotSerial,         // the device is no serial port
        NoHardware,        // the device name has no serial hardware behind it
        CannotOpen,        // the device did not open for another reason, which the text gives
        ServerUnavailable, // a device server did not answer or would not serve the line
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
    const QString& description() const { return m_description; }

private:
    Outcome() = default;
    Outcome(Kind kind, QString description)
        : m_kind(kind == Kind::None ? Kind::Unspecified : kind),
          m_description(std::move(description)) {}

    Kind m_kind = Kind::None;
    QString m_description;
};
