// SPDX-License-Identifier: MIT
#pragma once

#include "panel/P731k.h"
#include "tests/support/PanelControls.h"

// The panel after its load sequence, with every warning box counted and printed instead of shown.
class BenchPanel {
public:
    BenchPanel();
    ~BenchPanel();
    BenchPanel(const BenchPanel&) = delete;
    BenchPanel& operator=(const BenchPanel&) = delete;

    P731k window;
    int failures = 0;
};
