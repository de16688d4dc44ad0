#pragma once
// One HTTP(S) GET of the update package into a file. Every write is checked, and a
// transfer that goes a minute without receiving data is given up. After any failure the
// partial file is removed.

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class PackageDownload : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultStallLimitMs = 60000;

    explicit PackageDownload(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~PackageDownload() override;

    // How long the transfer may go without receiving a byte; for the next start.
    void setStallLimit(int milliseconds) { stallLimitMs = milliseconds; }

    // Opens the file (truncating it) and sends the request; false when the file cannot
    // be opened, and then no request is made.
    bool start(const QUrl& url, const QString& filePath);

signals:
    void progressChanged(qint64 bytesReceived, qint64 bytesTotal);
    // Once per started transfer. On failure errorText is the reason and the file is gone.
    void finished(bool success, const QString& errorText);

private slots:
    void onDownloadReadyRead();
    void onReplyFinished();

private:
    bool writeAvailable();
    QString networkErrorText() const;
    void finishWith(bool success, const QString& errorText);

    QNetworkAccessManager* manager;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> file;
    QString writeError;
    int stallLimitMs = defaultStallLimitMs;
};
