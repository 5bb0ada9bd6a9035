// SPDX-License-Identifier: MIT
// How long the event thread is held while a network port opens against a device server that
// accepts and then never answers the RFC 2217 negotiation: the longest gap of a 1 ms heartbeat
// timer during the whole (failing) port selection, which runs on the socket's signals and timers.
#include "BenchPanel.h"
#include "BenchSupport.h"
#include "Heartbeat.h"
#include "settings/SettingsStore.h"
#include "widgets/DropDownList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchLine line;
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen");
    QFile ini(SettingsStore::filePath(QStringLiteral("731k")));
    if (!ini.open(QIODevice::Append))
        qFatal("cannot write the settings file");
    ini.write(QStringLiteral("\n[Ports]\nCom2=rfc2217://127.0.0.1:%1\n")
                  .arg(silent.serverPort())
                  .toUtf8());
    ini.close();

    BenchPanel panel;
    Heartbeat heartbeat;
    heartbeat.start();
    // The open is a state of the line: the figures come once it has ended, its box included.
    QElapsedTimer took;
    QTimer ended;
    ended.setInterval(1);
    QObject::connect(&ended, &QTimer::timeout, [&] {
        if (panel.window.unitLink().isBusy())
            return;
        ended.stop();
        std::printf("network open against a silent RFC 2217 server: failed after %.0f ms, "
                    "%d heartbeats\n",
                    took.nsecsElapsed() / 1e6, heartbeat.beats());
        std::printf("  longest the event thread was blocked: %.1f ms (target 50 ms)\n",
                    heartbeat.longestGapMs());
        std::printf("  boxes: %d (the failed open)\n", panel.failures);
        QApplication::quit();
    });
    QTimer::singleShot(50, [&] {
        took.start();
        portList(panel.window)->setCurrentIndex(1);
        emit portList(panel.window)->activated(1);
        ended.start();
    });
    return QApplication::exec();
}
