// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

// A pseudo-terminal standing for the line, with "Com1:" of a fresh settings home pointed at it.
class BenchLine {
public:
    BenchLine();
    ~BenchLine();
    BenchLine(const BenchLine&) = delete;
    BenchLine& operator=(const BenchLine&) = delete;

    QString configHome() const { return m_home.path(); }
    // The unit's end.
    int master() const { return m_master; }
    // The panel's end, held open by the benchmark itself.
    int slave() const { return m_slave; }

    // Blocks until count bytes have arrived at the unit's end; false after timeoutMs.
    bool readExactly(qsizetype count, QByteArray* into = nullptr, int timeoutMs = 5000);

private:
    QTemporaryDir m_home;
    int m_master = -1;
    int m_slave = -1;
};

struct Spread {
    double min, median, p99, max;
};
Spread spreadOf(std::vector<double> values);
