// The memory of this process as the benchmarks print it.
#pragma once

#include <QByteArray>
#include <QFile>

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

} // namespace kelvo::bench
