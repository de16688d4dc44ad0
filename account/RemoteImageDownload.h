#pragma once
#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class BodyInflater;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// Every GET of a picture the web service names by URL: a thumbnail, a preview, a batch
// download. The service is not ours, so whatever it names is fetched only from an http or
// https host (a file:, data: or ftp: URL would read local files, block on a FIFO or decode
// what the service embedded), and whatever comes back is bounded: a download ends as a
// failure once its body passes kMaxBodyBytes or when no data has come for the service's
// transfer time-out (ServiceWire). A body the service still sends gzip- or deflate-coded
// is inflated here (BodyInflater), so the bound counts what it inflates to, and a coded
// stream that does not end whole fails the download. The body is taken from the reply as
// it arrives, a small one kept in memory and a larger one in a temporary file, so an
// endless body never fills the memory. The download lives as a child of its reply and goes
// with it.
class RemoteImageDownload : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxBodyBytes = 200LL * 1024 * 1024;

    // Empty when url, parsed leniently as a request would parse it, is http or https with a
    // host; otherwise the reason it is refused, for the user.
    static QString refusalReason(const QString& url);

    // Sends the GET of url through manager. A refused URL sends nothing and opens nothing:
    // the result is null and *refusal holds the reason.
    static QNetworkReply* get(QNetworkAccessManager* manager, const QString& url,
                              QNetworkRequest::CacheLoadControl cacheControl, QString* refusal);

    // For a finished reply that get() sent: the whole body, or an empty array with the
    // reason in *failure (a bound passed, the network error, a coded body that did not end
    // whole or whose coding is unknown, a body that could not be kept).
    // *failure is left empty on success.
    static QByteArray finishedBody(QNetworkReply* reply, QString* failure);

private:
    explicit RemoteImageDownload(QNetworkReply* reply);
    ~RemoteImageDownload() override;

    void takeArrivedData();
    bool chooseDecoding();
    void endDecoding();
    bool keepDecoded(const QByteArray& piece);
    bool keep(const QByteArray& chunk);
    void failAndAbort(const QString& reason);
    QByteArray keptBody();

    QNetworkReply* reply;
    QTimer idleTimer;
    qint64 wireBytes = 0;
    qint64 receivedBytes = 0;  // after decoding
    bool decodingChosen = false;
    std::unique_ptr<BodyInflater> inflater;
    QByteArray memoryBody;
    std::unique_ptr<QTemporaryFile> spoolFile;
    QString failure;
};
