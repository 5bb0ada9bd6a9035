// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A symbolic link to the simulator's pseudo-terminal at a path of the operator's choosing, for
// as long as the simulator runs. An old link there is replaced; any other file is left alone.
class FixedName {
public:
    FixedName(QString path, const QString& target);
    ~FixedName();
    FixedName(const FixedName&) = delete;
    FixedName& operator=(const FixedName&) = delete;

    // Empty when the link is in place.
    QString error() const { return m_error; }

private:
    QString m_path;
    QString m_target;
    QString m_error;
};
