// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

// Takes each whole line of the simulator's --json output out of `output` and keeps the frames
// (commands and invalid frames) in `frames`; true when any line was taken.
inline bool takeSimulatorFrames(QByteArray& output, QList<QJsonObject>& frames) {
    bool took = false;
    qsizetype end = 0;
    while ((end = output.indexOf('\n')) >= 0) {
        const QJsonObject line = QJsonDocument::fromJson(output.left(end)).object();
        output.remove(0, end + 1);
        if (line.contains(QStringLiteral("command")) || line.contains(QStringLiteral("invalid")))
            frames << line;
        took = true;
    }
    return took;
}
