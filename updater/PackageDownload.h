#pragma once
// One HTTP(S) GET of the update package into a file. Every write is checked: a short
// write (a full disk) ends the transfer and removes the partial file.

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
    explicit PackageDownload(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~PackageDownload() override;

    // Opens the file (truncating it) and sends the request; false when the file cannot
    // be opened, and then no request is made.
    bool start(const QUrl& url, const QString& filePath);

signals:
    void progressChanged(qint64 bytesReceived, qint64 bytesTotal);
    // Once per started transfer. On failure errorText is the reason; the file written so
    // far stays after a network error and is removed after a failed write.
    void finished(bool success, const QString& errorText);

private slots:
    void onDownloadReadyRead();
    void onReplyFinished();

private:
    bool writeAvailable();
    void finishWith(bool success, const QString& errorText);

    QNetworkAccessManager* manager;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> file;
    QString writeError;
};
