// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>

// A symbolic link to the simulator's pseudo-terminal at a path of the operator's choosing, for
// as long as the simulator runs, with a lock beside it (PATH.lock) naming the simulator. A link
// left by a simulator that ended is replaced; one that a running simulator keeps, and any other
// file, is left alone.
class FixedName {
public:
    FixedName(QString path, const QString& target);
    ~FixedName();
    FixedName(const FixedName&) = delete;
    FixedName& operator=(const FixedName&) = delete;

    // Empty when the link is in place.
    QString error() const { return m_error; }
    // The link is another running simulator's.
    bool keptByAnother() const { return m_keptByAnother; }

private:
    QString m_path;
    QString m_target;
    QString m_error;
    bool m_keptByAnother = false;
    QLockFile m_lock;
};
