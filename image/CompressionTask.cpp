/*
 * Keeps a run's tasks in one growing list with a read index rather than removing taken entries, so
 * a requeued task is appended behind the index and taken in turn. The GUI side resets it for each
 * run; workers take, requeue and report rows with compressTaskMutex held.
 */
#include "image/CompressionTask.h"

#include <QMutexLocker>
#include <QSet>

QMutex compressTaskMutex;
QWaitCondition compressTaskCondition;
QAtomicInt activeCompressWorkers(0);

namespace {
QList<CompressionTask> compressTaskList;
QAtomicInt compressTaskNextIndex(0);
int compressTaskTotal = 0;
QSet<int> reportedCompressRows;
}  // namespace

void setCompressTaskQueue(const QList<CompressionTask>& tasks)
{
    QMutexLocker locker(&compressTaskMutex);
    compressTaskList = tasks;
    compressTaskNextIndex.storeRelaxed(0);
    compressTaskTotal = int(tasks.size());
    reportedCompressRows.clear();
}

void clearCompressTaskQueue()
{
    QMutexLocker locker(&compressTaskMutex);
    compressTaskList.clear();
    compressTaskNextIndex.storeRelaxed(0);
    // Unlike setCompressTaskQueue, this also zeroes the worker count, so the next run's workers
    // count up from zero.
    activeCompressWorkers.storeRelaxed(0);
    compressTaskTotal = 0;
    reportedCompressRows.clear();
}

void enqueueCompressTask(const CompressionTask& task)
{
    QMutexLocker locker(&compressTaskMutex);
    requeueCompressTask(task);
}

int remainingCompressTasks()
{
    QMutexLocker locker(&compressTaskMutex);
    // Entries not yet taken: a list of 5 with the index at 3 leaves 2, and one requeue makes it 3.
    return int(compressTaskList.size()) - compressTaskNextIndex.loadRelaxed();
}

void enterCompressWorkerLoop()
{
    activeCompressWorkers.ref();
}

bool leaveCompressWorkerLoop()
{
    // deref() is false exactly when this decrement brought the count to zero.
    const bool lastOut = !activeCompressWorkers.deref();
    QMutexLocker locker(&compressTaskMutex);
    compressTaskCondition.wakeAll();
    return lastOut;
}

bool takeCompressTask(CompressionTask& task)
{
    const int index = compressTaskNextIndex.loadRelaxed();
    if (index >= compressTaskList.size())
        return false;
    task = compressTaskList.at(index);
    compressTaskNextIndex.storeRelaxed(index + 1);
    return true;
}

bool compressTasksExhausted()
{
    return compressTaskNextIndex.loadRelaxed() >= compressTaskList.size();
}

void requeueCompressTask(const CompressionTask& task)
{
    compressTaskList.append(task);
    compressTaskCondition.wakeAll();
}

bool markCompressRowReported(int row)
{
    if (reportedCompressRows.contains(row))
        return false;
    reportedCompressRows.insert(row);
    return true;
}
