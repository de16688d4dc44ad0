#pragma once
// The resident memory of this process, from Linux's /proc/self/status: now and its peak, and
// a fresh start of the peak, so a test can tell how much a step made the process grow. And
// the heap in use, which AddressSanitizer does not inflate: it keeps freed blocks resident
// for a while, so resident memory also counts what was already given back.
#include <QByteArray>
#include <QFile>
#include <QList>

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// From AddressSanitizer's runtime (declared in sanitizer/allocator_interface.h, which not every
// compiler installation ships).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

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

// Bytes of the heap held by live allocations, in every arena, mapped blocks included.
inline qint64 heapInUseBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

}  // namespace processmemory
