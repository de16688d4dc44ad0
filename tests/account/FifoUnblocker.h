#pragma once
// Code under test must never open a FIFO that a reply or a message names. A regression that
// does would wait in open() for a writer for ever, so the test would hang instead of failing:
// this opens the FIFO at both ends and closes it again every intervalMs while it exists,
// which lets each such open go on (and read an empty file) after at most intervalMs. A test
// then sees the regression as a wait that lasted that long.
#include <QFile>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

class FifoUnblocker
{
public:
    FifoUnblocker(const QString& path, int intervalMs)
        : m_thread(QThread::create([this, path, intervalMs] {
              while (!m_stop.tryAcquire(1, intervalMs)) {
                  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
                  if (fd >= 0)
                      ::close(fd);
              }
          }))
    {
        m_thread->start();
    }

    ~FifoUnblocker()
    {
        m_stop.release();
        m_thread->wait();
    }

    FifoUnblocker(const FifoUnblocker&) = delete;
    FifoUnblocker& operator=(const FifoUnblocker&) = delete;

private:
    QSemaphore m_stop;
    std::unique_ptr<QThread> m_thread;
};
