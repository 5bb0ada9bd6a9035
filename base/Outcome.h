// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The result of a platform access: success, or a failure with a description for people.
class [[nodiscard]] Outcome {
public:
    static Outcome success() { return Outcome(); }
    static Outcome failure(QString description) { return Outcome(std::move(description)); }

    bool failed() const { return m_failed; }
    const QString& description() const { return m_description; }

private:
    Outcome() = default;
    explicit Outcome(QString description) : m_failed(true), m_description(std::move(description)) {}

    bool m_failed = false;
    QString m_description;
};
