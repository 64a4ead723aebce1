// The memory of this process as the benchmarks print it.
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

} // namespace kelvo::bench
