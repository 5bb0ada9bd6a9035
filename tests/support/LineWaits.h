// SPDX-License-Identifier: MIT
#pragma once

#include "line/SerialControl.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>

// The serial control's open and close, waited for as a test may: the events run until the
// control tells how it went.
template <class Signal>
Outcome waitForLine(SerialControl& line, Signal signal, const std::function<void()>& start) {
    std::optional<Outcome> result;
    const QMetaObject::Connection told =
        QObject::connect(&line, signal, [&](const Outcome& outcome) { result = outcome; });
    start();
    const QDeadlineTimer deadline(30000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(told);
    return result.value_or(Outcome::failure(QStringLiteral("the line did not answer in 30 s")));
}

inline Outcome openLine(SerialControl& line, const QString& device) {
    return waitForLine(line, &SerialControl::opened, [&] { line.open(device); });
}

inline Outcome closeLine(SerialControl& line) {
    return waitForLine(line, &SerialControl::closed, [&] { line.close(); });
}
