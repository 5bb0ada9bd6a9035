// SPDX-License-Identifier: MIT
#pragma once

#include "ArrivedFrames.h"
#include "PanelFixture.h"
#include "instance/SingleInstance.h"
#include "panel/SenderService.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <memory>

// The paced far end's port number; "Com1:" to "Com3:" are the fixture's own terminals.
inline constexpr int farPort = 5;
inline const QString farPortName = QStringLiteral("Com5");

// Lines of "user" commands, each its own number.
QStringList userLines(int count);
QByteArray asInput(const QStringList& lines);
bool isCommand(const ArrivedFrame& frame, CommandCode code);

// A test of a running panel whose port is a far end reading 1920 bytes a second, with the
// service that takes vx731k-send's commands on the panel's socket.
class PacedPanelTest : public QObject {
protected:
    // Opens the far end and starts the panel on it; a failure fails the test.
    void startPanel();
    void stopPanel();
    // The events run for ms.
    void serve(int ms);
    // The events run until the sender has ended, at most timeoutMs.
    bool waitForExit(QProcess& sender, int timeoutMs);
    // The far end's frames once it has read nothing new for quietMs.
    QList<ArrivedFrame> framesOnceQuiet(int quietMs, int timeoutMs);

    std::unique_ptr<PacedFarEnd> m_far;
    std::unique_ptr<PanelFixture> m_fixture;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<SenderService> m_service;
};
