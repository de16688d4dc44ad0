/*
 * Runs through the given paths on its own thread, reporting each file's thumbnail and byte size
 * and then the progress, and checks the stop flag before each file.
 */
#include "image/FileAddWorker.h"

#include "image/Thumbnail.h"

#include <QFileInfo>

namespace {
constexpr int ThumbnailSide = 50;
}

FileAddWorker::FileAddWorker(QObject* parent) : QThread(parent)
{}

FileAddWorker::~FileAddWorker()
{
    // The flag is set first so the loop breaks before the next file; wait() then blocks until
    // run() returns.
    m_stopRequested.storeRelease(1);
    wait();
}

void FileAddWorker::setFiles(const QStringList& files)
{
    m_files = files;
    m_stopRequested.storeRelease(0);
}

void FileAddWorker::stop()
{
    m_stopRequested.storeRelease(1);
}

void FileAddWorker::run()
{
    const int total = int(m_files.size());
    for (int i = 0; i < total; ++i) {
        if (m_stopRequested.loadAcquire())
            break;
        const QString& path = m_files.at(i);
        const QImage thumbnail = generateThumbnail(path, ThumbnailSide, ThumbnailSide);
        const QFileInfo info(path);
        // A missing file reports size 0.
        const qint64 bytes = info.exists() ? info.size() : 0;
        emit fileProcessed(path, thumbnail, QString::number(bytes));
        emit progressUpdated(i + 1, total);
        msleep(1);
    }
    emit finished();
}
