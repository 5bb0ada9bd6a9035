// SPDX-License-Identifier: MIT
#include "FixedName.h"

#include <QFile>
#include <QFileInfo>

FixedName::FixedName(QString path, const QString& target)
    : m_path(std::move(path)), m_target(target), m_lock(m_path + QStringLiteral(".lock")) {
    // Held for the simulator's whole run: only a lock whose simulator has ended is stale.
    m_lock.setStaleLockTime(0);
    if (!m_lock.tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_lock.error() == QLockFile::LockFailedError &&
            m_lock.getLockInfo(&pid, &host, &application)) {
            m_keptByAnother = true;
            m_error = m_path + QStringLiteral(" is kept by the simulator with PID ") +
                      QString::number(pid) + QStringLiteral("; stop it or choose another --link");
        } else {
            m_error = QStringLiteral("cannot make the lock ") + m_lock.fileName();
        }
        return;
    }
    const QFileInfo existing(m_path);
    if (existing.isSymLink()) {
        QFile::remove(m_path);
    } else if (existing.exists()) {
        m_error = m_path + QStringLiteral(" exists and is no symbolic link; it is left as it is");
        return;
    }
    if (!QFile::link(m_target, m_path))
        m_error = QStringLiteral("cannot make the link ") + m_path;
}

FixedName::~FixedName() {
    // Only the link this simulator made: another one may have taken the name since.
    if (m_error.isEmpty() && QFileInfo(m_path).symLinkTarget() == m_target)
        QFile::remove(m_path);
}
