#include "image/MagickThreadShare.h"

#include "image/MagickCompat.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {
QMutex shareMutex;
int runningWorkers = 0;
int conversionsInFlight = 0;
MagickSizeType defaultThreadLimit = 0;

MagickSizeType desiredLimit()
{
    if (runningWorkers == 0)
        return defaultThreadLimit;
    const int cores = std::max(1, QThread::idealThreadCount());
    return std::min(MagickSizeType(std::max(1, cores / runningWorkers)), defaultThreadLimit);
}

// Call with shareMutex held.
void applyDesiredLimit()
{
    const MagickSizeType desired = desiredLimit();
    const MagickSizeType current = MagickGetResourceLimit(ThreadResource);
    if (desired < current || (desired > current && conversionsInFlight == 0))
        MagickSetResourceLimit(ThreadResource, desired);
}
} // namespace

void MagickThreadShare::workerEntered()
{
    QMutexLocker locker(&shareMutex);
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
    if (runningWorkers > 0)
        applyDesiredLimit();
    ++conversionsInFlight;
}

void MagickThreadShare::endConversion()
{
    QMutexLocker locker(&shareMutex);
    --conversionsInFlight;
    if (runningWorkers > 0 || conversionsInFlight == 0)
        applyDesiredLimit();
}

int MagickThreadShare::currentLimit()
{
    return int(MagickGetResourceLimit(ThreadResource));
}
