// SPDX-License-Identifier: MIT
#include "FixedName.h"

#include <QFile>
#include <QFileInfo>

FixedName::FixedName(QString path, const QString& target)
    : m_path(std::move(path)), m_target(target) {
    const QFileInfo existing(m_path);
    if (existing.isSymLink()) {
        QFile::remove(m_path);
    } else if (existing.exists()) {
        m_error =
            QStringLiteral("%1 exists and is no symbolic link; it is left as it is").arg(m_path);
        return;
    }
    if (!QFile::link(m_target, m_path))
        m_error = QStringLiteral("cannot make the link %1").arg(m_path);
}

FixedName::~FixedName() {
    // Only the link this simulator made: another one may have taken the name since.
    if (m_error.isEmpty() && QFileInfo(m_path).symLinkTarget() == m_target)
        QFile::remove(m_path);
}
