// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtGlobal>
#include <sys/stat.h>

// A copy of a built program where another user may run it: the build may lie in a folder closed
// to others, as a checkout under /root does. One copy a program, for the test program's run.
inline QString reachableCopy(const QString& program) {
    static QTemporaryDir folder;
    static QHash<QString, QString> copies;
    if (const auto found = copies.constFind(program); found != copies.constEnd())
        return *found;
    const QString copy = folder.filePath(QString::number(copies.size()) + QStringLiteral("-") +
                                         program.section(u'/', -1));
    if (!QFile::copy(program, copy) ||
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755) != 0 ||
        ::chmod(QFile::encodeName(copy).constData(), 0755) != 0)
        qFatal("%s cannot be copied to %s", qPrintable(program), qPrintable(copy));
    copies.insert(program, copy);
    return copy;
}
