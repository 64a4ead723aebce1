// The memory (and the CPU time of the children) of this process as the
// benchmarks print them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace kelvo::bench {

// A field of /proc/self/status in kilobytes ("VmRSS": resident now,
// "VmHWM": the peak), or -1 where there is none (not Linux).
inline long StatusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The peak resident size in kilobytes of the largest child process that
// this process has waited for, or -1 where the system does not say.
inline long ChildrenPeakKilobytes()
{
#ifdef Q_OS_UNIX
    struct rusage usage = {};
    if (getrusage(RUSAGE_CHILDREN, &usage) == 0)
        return usage.ru_maxrss; // kilobytes on Linux
#endif
    return -1;
}

// The user and system time in seconds of the child processes that this
// process has waited for, or -1 where the system does not say.
inline double ChildrenCpuSeconds()
{
#ifdef Q_OS_UNIX
    struct rusage usage = {};
    if (getrusage(RUSAGE_CHILDREN, &usage) == 0)
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
    return -1;
}

} // namespace kelvo::bench
