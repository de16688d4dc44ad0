#pragma once
// Named pipes (FIFOs) where a file is expected. Code under test must refuse them without
// opening them; code that opens one for reading waits for a writer for ever, so a test of
// it would hang instead of failing. PipeRelease ends such a wait after a while.
#include <QFile>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace fixtures {

inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Still a FIFO, not replaced by a regular file or removed.
inline bool isFifo(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// After delayMs, or when it goes out of scope if that comes first, opens the FIFO at both
// ends and closes it again: whatever waits in open() for the other end then goes on and
// reads an empty file. Opening for reading and writing never waits. Repeat::Always does it
// every delayMs while it lives, for code that could open the FIFO more than once; a test
// then sees such an open as a wait of that long.
class PipeRelease
{
public:
    enum class Repeat { Once, Always };

    PipeRelease(const QString& path, int delayMs, Repeat repeat = Repeat::Once)
        : m_thread(QThread::create([this, path, delayMs, repeat] {
              for (;;) {
                  const bool stopped = m_stop.tryAcquire(1, delayMs);
                  openBothEnds(path);
                  if (stopped || repeat == Repeat::Once)
                      break;
              }
          }))
    {
        m_thread->start();
    }

    ~PipeRelease()
    {
        m_stop.release();
        m_thread->wait();
    }

    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;

private:
    static void openBothEnds(const QString& path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    QSemaphore m_stop;
    std::unique_ptr<QThread> m_thread;
};

}  // namespace fixtures
