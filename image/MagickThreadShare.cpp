/*
 * Divides the library's process-wide thread limit among the admitted conversions while workers
 * run, and restores the library's own limit once the last worker leaves. All state lives in the
 * file-level counters below, guarded by one mutex; every entry point takes that mutex and
 * recomputes through applyDesiredLimit. A limit change is held back while any SizedOperation is
 * alive, and is tried again whenever one starts or ends.
 */
#include "image/MagickThreadShare.h"

#include "image/MagickCompat.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {
QMutex shareMutex;
int runningWorkers = 0;
int admittedConversions = 0;
int sizedOperationsInFlight = 0;
MagickSizeType defaultThreadLimit = 0;

MagickSizeType desiredLimit()
{
    if (runningWorkers == 0)
        return defaultThreadLimit;
    const int cores = std::max(1, QThread::idealThreadCount());
    const int sharers = std::max(1, admittedConversions);
    // For example, 8 cores and 3 admitted conversions give 8 / 3 = 2 threads, capped by the
    // default; 16 conversions give 0, which is raised to 1.
    return std::min(MagickSizeType(std::max(1, cores / sharers)), defaultThreadLimit);
}

// Call with shareMutex held. A change waits for the next moment at which no sized
// operation runs; each one started or ended looks again.
void applyDesiredLimit()
{
    if (sizedOperationsInFlight > 0)
        return;
    const MagickSizeType desired = desiredLimit();
    if (desired != MagickGetResourceLimit(ThreadResource))
        MagickSetResourceLimit(ThreadResource, desired);
}
}  // namespace

void MagickThreadShare::workerEntered()
{
    QMutexLocker locker(&shareMutex);
    // Only the first worker records the library's own limit, so later workers never take an
    // already divided limit as the default.
    if (runningWorkers == 0)
        defaultThreadLimit = MagickGetResourceLimit(ThreadResource);
    ++runningWorkers;
    applyDesiredLimit();
}

void MagickThreadShare::workerLeft()
{
    QMutexLocker locker(&shareMutex);
    if (runningWorkers == 0)
        return;
    --runningWorkers;
    applyDesiredLimit();
}

void MagickThreadShare::beginConversion()
{
    QMutexLocker locker(&shareMutex);
    ++admittedConversions;
    if (runningWorkers > 0)
        applyDesiredLimit();
}

void MagickThreadShare::endConversion()
{
    QMutexLocker locker(&shareMutex);
    admittedConversions = std::max(0, admittedConversions - 1);
    if (runningWorkers > 0)
        applyDesiredLimit();
}

int MagickThreadShare::currentLimit()
{
    return int(MagickGetResourceLimit(ThreadResource));
}

MagickThreadShare::SizedOperation::SizedOperation()
{
    QMutexLocker locker(&shareMutex);
    // A change held back while others were busy may be made now, before this one starts.
    if (runningWorkers > 0)
        applyDesiredLimit();
    ++sizedOperationsInFlight;
}

MagickThreadShare::SizedOperation::~SizedOperation()
{
    QMutexLocker locker(&shareMutex);
    --sizedOperationsInFlight;
    // With no workers left, only the last operation to end may bring back the default.
    if (runningWorkers > 0 || sizedOperationsInFlight == 0)
        applyDesiredLimit();
}
