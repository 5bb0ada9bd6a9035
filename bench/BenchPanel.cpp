// SPDX-License-Identifier: MIT
#include "BenchPanel.h"

#include "widgets/Feedback.h"

#include <cstdio>

BenchPanel::BenchPanel() {
    setWarningPresenter([this](const QString& text) {
        ++failures;
        std::fprintf(stderr, "warning: %s\n", qPrintable(text));
    });
    setBeepCounter([] {});
    window.restoreSettings();
}

BenchPanel::~BenchPanel() {
    setWarningPresenter({});
    setBeepCounter({});
}
