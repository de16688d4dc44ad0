#pragma once
// The resident memory of this process, from Linux's /proc/self/status: now and its peak, and
// a fresh start of the peak, so a test can tell how much a step made the process grow.
#include <QByteArray>
#include <QFile>
#include <QList>

namespace processmemory {

// A "kB" line of /proc/self/status in bytes; -1 when it cannot be read.
inline qint64 statusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            const QList<QByteArray> parts = line.mid(field.size() + 1).simplified().split(' ');
            return parts.value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

inline qint64 residentBytes()
{
    return statusBytes("VmRSS");
}

inline qint64 peakResidentBytes()
{
    return statusBytes("VmHWM");
}

// The peak starts again from the present size; false where the system does not allow it.
inline bool restartPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

}  // namespace processmemory
