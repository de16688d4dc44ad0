#pragma once
#include <QAtomicInt>
#include <QImage>
#include <QStringList>
#include <QThread>

// Loads the files chosen for the processing page on its own thread: for every path, in
// order, a 50 x 50 thumbnail and the size in bytes. It does not filter; the receiver
// decides which reports become rows. Thumbnails travel as QImage, so they can be made
// off the GUI thread on every platform; the receiver turns them into pixmaps.
class FileAddWorker : public QThread
{
    Q_OBJECT
public:
    explicit FileAddWorker(QObject* parent = nullptr);
    ~FileAddWorker() override;

    // Only while the thread is idle. Clears an earlier stop request.
    void setFiles(const QStringList& files);
    // The run ends after the file in progress.
    void stop();

signals:
    void fileProcessed(QString filePath, QImage thumbnail, QString fileSize);
    void progressUpdated(int current, int total);
    void finished();

protected:
    void run() override;

private:
    QStringList m_files;
    QAtomicInt m_stopRequested{0};
};
