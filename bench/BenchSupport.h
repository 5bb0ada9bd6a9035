// SPDX-License-Identifier: MIT
#pragma once

#include "terminal/PseudoTerminal.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

// A pseudo-terminal standing for the line, with "Com1:" of a fresh settings home pointed at it.
class BenchLine {
public:
    BenchLine();
    BenchLine(const BenchLine&) = delete;
    BenchLine& operator=(const BenchLine&) = delete;

    QString configHome() const { return m_home.path(); }
    // The unit's end.
    int master() const { return m_terminal.master(); }
    // The panel's end, held open by the benchmark itself.
    int slave() const { return m_terminal.device(); }

    // Blocks until count bytes have arrived at the unit's end; false after timeoutMs.
    bool readExactly(qsizetype count, QByteArray* into = nullptr, int timeoutMs = 5000);

private:
    QTemporaryDir m_home;
    PseudoTerminal m_terminal;
};

// The programs the benchmarks start, where the build put them.
namespace BenchPrograms {
extern const char* const sender;
extern const char* const panel;
extern const char* const sendFloor;
extern const char* const sendQtFloor;
extern const char* const startupProbe;
} // namespace BenchPrograms

struct Spread {
    double min, median, p99, max;
};
Spread spreadOf(std::vector<double> values);
