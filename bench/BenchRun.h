#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class ImageCompressWorker;

// What one benchmark run converts and how.
struct BenchOptions
{
    int workers = 1;
    QString format = QStringLiteral("jpg");
    int quality = 85;
    int scalePercent = 100;
    QString watermark = QStringLiteral("none");  // none, text or image
    QString inputDir;
    QString outputDir;
};

// Runs one batch exactly as the processing page does: one task per file on the shared
// queue, min(workers, files) conversion threads, one result per row. Prints a line per
// file as it finishes and a summary line at the end.
class BenchRun : public QObject
{
    Q_OBJECT
public:
    explicit BenchRun(const BenchOptions& options, QObject* parent = nullptr);
    ~BenchRun() override;

    // Returns the process exit code: 0 when every file converted.
    int exec();

private:
    void startWorkers(int count);
    void onRowFinished(int row, bool success);
    void printSummary(double seconds) const;

    BenchOptions m_options;
    QStringList m_inputs;
    QVector<QString> m_errors;
    QString m_watermarkImage;
    QVector<ImageCompressWorker*> m_workers;
    int m_reported = 0;
    int m_ok = 0;
};
