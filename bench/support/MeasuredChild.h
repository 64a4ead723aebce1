// A program measured as the only child of a small process of our own (the
// benchmark started again with --measure), so that its peak memory is its
// own and not the benchmark's or a shell's.
#pragma once

#include "ProcessMemory.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cstdio>

namespace kelvo::bench {

// What the --measure process prints of the program it ran.
struct TChildFigures {
    double Wall = 0;
    long PeakKilobytes = -1;
    int ExitCode = -1;
    double CpuSeconds = -1; // user and system time of the program
};

// --measure <program> <arguments...>: runs the program with its output
// passed through, then prints "<wall seconds> <peak kB> <exit code> <CPU
// seconds>".
inline int MeasureChild(const QStringList& command)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    const auto start = std::chrono::steady_clock::now();
    program.start(command.first(), command.mid(1));
    if (!program.waitForStarted(10000))
        return 1;
    program.waitForFinished(-1);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %ld %d %.6f\n", wall, ChildrenPeakKilobytes(), program.exitCode(), ChildrenCpuSeconds());
    return 0;
}

// The figures that a finished --measure process printed.
inline TChildFigures ChildFigures(QProcess& measure)
{
    TChildFigures figures;
    // The figures are the last line: the program's own output may come before.
    const QList<QByteArray> lines = measure.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> fields = lines.last().trimmed().split(' ');
    if (fields.size() == 4) {
        figures.Wall = fields[0].toDouble();
        figures.PeakKilobytes = fields[1].toLong();
        figures.ExitCode = fields[2].toInt();
        figures.CpuSeconds = fields[3].toDouble();
    }
    return figures;
}

} // namespace kelvo::bench
