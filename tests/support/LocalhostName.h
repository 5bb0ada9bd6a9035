// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QString>

// Rows that name a device server as "localhost" need that name to reach 127.0.0.1 on this
// machine, as /etc/hosts makes it; a tree without that file resolves it nowhere, and such a row
// says so rather than failing on the product's words.
inline bool localhostReachesLoopback() {
    return QHostInfo::fromName(QStringLiteral("localhost"))
        .addresses()
        .contains(QHostAddress(QHostAddress::LocalHost));
}

inline bool namesLocalhost(const QString& text) {
    return text.contains(QStringLiteral("localhost"), Qt::CaseInsensitive);
}

#define SKIP_UNLESS_LOCALHOST_RESOLVES(text)                                                       \
    do {                                                                                           \
        if (namesLocalhost(text) && !localhostReachesLoopback())                                   \
            QSKIP("this row needs the name localhost to resolve to 127.0.0.1 (/etc/hosts), and "   \
                  "it does not here");                                                             \
    } while (false)
