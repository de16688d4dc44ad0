#pragma once
#include "image/WatermarkSettings.h"

#include <QAtomicInt>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

// One conversion order of a batch run.
struct CompressionTask
{
    int row = -1;
    QString inputPath;
    QString outputPath;
    int quality = 85;
    double scale = 1.0;
    WatermarkSettings watermark;
    bool keepMetadata = true;
    int retryCount = 0;
    int maxRetries = 3;
};

// The one process-wide queue of a run. The GUI thread fills it; the workers drain it.
// Each function holds compressTaskMutex for its whole body.
void setCompressTaskQueue(const QList<CompressionTask>& tasks);
void clearCompressTaskQueue();
void enqueueCompressTask(const CompressionTask& task);
int remainingCompressTasks();

// Idle workers wait on the condition with the mutex. Whoever sets a worker's stop flag
// wakes all waiters afterwards so an idle worker notices at once.
extern QMutex compressTaskMutex;
extern QWaitCondition compressTaskCondition;
// Workers of the current run that have not yet left their loop.
extern QAtomicInt activeCompressWorkers;

// A worker's entry into and exit from its loop. leaveCompressWorkerLoop wakes every
// waiter and returns true for exactly one caller, the last worker out: its own decrement
// decides, since a count read afterwards may already include later exits.
// Call both without compressTaskMutex.
void enterCompressWorkerLoop();
bool leaveCompressWorkerLoop();

// Worker side of the queue: call these only with compressTaskMutex held.
// takeCompressTask copies the next task and advances the index; false when none is left.
bool takeCompressTask(CompressionTask& task);
bool compressTasksExhausted();
// Appends a task for another attempt and wakes every idle worker.
void requeueCompressTask(const CompressionTask& task);
// True the first time a row is reported in the current run, false ever after.
bool markCompressRowReported(int row);
