// SPDX-License-Identifier: MIT
#include "BenchPanel.h"

#include "widgets/Feedback.h"

#include <QCoreApplication>
#include <cstdio>

BenchPanel::BenchPanel() {
    setWarningPresenter([this](const QString& text) {
        ++failures;
        std::fprintf(stderr, "warning: %s\n", qPrintable(text));
    });
    setBeepCounter([] {});
    window.restoreSettings();
    while (!window.isLoaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

BenchPanel::~BenchPanel() {
    setWarningPresenter({});
    setBeepCounter({});
}
