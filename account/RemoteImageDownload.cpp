#include "account/RemoteImageDownload.h"

#include "account/BodyInflater.h"
#include "account/ServiceWire.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QUrl>

#include <utility>

namespace {

// What stays in memory before the body moves to a temporary file.
constexpr qint64 kMemoryBodyBytes = 4LL * 1024 * 1024;
// What the network layer may hold for the reply before it waits for the reply to be read.
constexpr qint64 kReplyBufferBytes = 1024 * 1024;

QString tooLargeReason()
{
    return QStringLiteral("图片数据超过 %1 MB，下载已中止")
        .arg(RemoteImageDownload::kMaxBodyBytes / (1024 * 1024));
}

QString idleReason(int timeoutMs)
{
    return QStringLiteral("%1 秒内没有收到数据，下载已中止").arg(qMax(1, (timeoutMs + 999) / 1000));
}

}  // namespace

QString RemoteImageDownload::refusalReason(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme();
    if (parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !parsed.host().isEmpty())
        return {};
    return QStringLiteral("图片地址无效：只接受带主机名的 http 或 https 地址");
}

QNetworkReply* RemoteImageDownload::get(QNetworkAccessManager* manager, const QString& url,
                                        QNetworkRequest::CacheLoadControl cacheControl,
                                        QString* refusal)
{
    *refusal = refusalReason(url);
    if (!refusal->isEmpty())
        return nullptr;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheControl);
    // Asked for explicitly, so the network layer neither offers gzip or deflate of its own
    // accord nor inflates a coded body silently: a coding the server applies all the same
    // is undone here, where a stream that does not end whole fails.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager->get(request);
    reply->setReadBufferSize(kReplyBufferBytes);
    new RemoteImageDownload(reply);
    return reply;
}

QByteArray RemoteImageDownload::finishedBody(QNetworkReply* reply, QString* failure)
{
    failure->clear();
    auto* download = reply->findChild<RemoteImageDownload*>(QString(), Qt::FindDirectChildrenOnly);
    if (!download) {  // a reply that get() did not send is never read unbounded
        *failure = QStringLiteral("图片下载失败");
        return {};
    }
    download->idleTimer.stop();
    if (download->failure.isEmpty() && reply->error() == QNetworkReply::NoError) {
        download->takeArrivedData();  // what came with the end of the reply
        download->endDecoding();
    }
    if (download->failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        download->failure = reply->errorString();
    QByteArray body = download->failure.isEmpty() ? download->keptBody() : QByteArray();
    *failure = download->failure;
    return failure->isEmpty() ? body : QByteArray();
}

RemoteImageDownload::RemoteImageDownload(QNetworkReply* reply) : QObject(reply), reply(reply)
{
    const int timeoutMs = ServiceWire::transferTimeoutMs();
    idleTimer.setSingleShot(true);
    idleTimer.setTimerType(Qt::PreciseTimer);  // a coarse timer may end it 5 % early
    idleTimer.setInterval(timeoutMs);
    connect(&idleTimer, &QTimer::timeout, this,
            [this, timeoutMs] { failAndAbort(idleReason(timeoutMs)); });
    // Headers and progress count as data as much as the body does.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { idleTimer.start(); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] {
        if (failure.isEmpty())
            idleTimer.start();
    });
    connect(reply, &QNetworkReply::readyRead, this, &RemoteImageDownload::takeArrivedData);
    connect(reply, &QNetworkReply::finished, this, [this] { idleTimer.stop(); });
    idleTimer.start();
}

RemoteImageDownload::~RemoteImageDownload() = default;

void RemoteImageDownload::takeArrivedData()
{
    if (!failure.isEmpty())
        return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    idleTimer.start();
    wireBytes += chunk.size();
    if (wireBytes > kMaxBodyBytes) {
        failAndAbort(tooLargeReason());
        return;
    }
    if (!decodingChosen && !chooseDecoding())
        return;
    if (!inflater) {
        keepDecoded(chunk);
        return;
    }
    const bool inflated =
        inflater->feed(chunk, [this](const QByteArray& piece) { return keepDecoded(piece); });
    if (!inflated && failure.isEmpty())
        failAndAbort(inflater->failure());
}

// Chosen once the headers of the final answer are in, before its first byte is kept.
bool RemoteImageDownload::chooseDecoding()
{
    decodingChosen = true;
    // The body of a refused request is only counted, never used: its coding does not matter.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
        return true;
    QString refusal;
    inflater = BodyInflater::forContentEncoding(reply->rawHeader("Content-Encoding"), &refusal);
    if (!refusal.isEmpty()) {
        failAndAbort(refusal);
        return false;
    }
    return true;
}

// A coded body counts only when its stream ended whole.
void RemoteImageDownload::endDecoding()
{
    if (!decodingChosen && !chooseDecoding())
        return;
    if (failure.isEmpty() && inflater && !inflater->finish())
        failAndAbort(inflater->failure());
}

bool RemoteImageDownload::keepDecoded(const QByteArray& piece)
{
    receivedBytes += piece.size();
    // Checked for every piece as it comes, so the download ends as the bound is passed and
    // nothing beyond it is kept.
    if (receivedBytes > kMaxBodyBytes) {
        failAndAbort(tooLargeReason());
        return false;
    }
    if (!keep(piece)) {
        failAndAbort(QStringLiteral("无法暂存下载的数据：%1").arg(spoolFile->errorString()));
        return false;
    }
    return true;
}

bool RemoteImageDownload::keep(const QByteArray& chunk)
{
    if (!spoolFile && memoryBody.size() + chunk.size() > kMemoryBodyBytes) {
        spoolFile = std::make_unique<QTemporaryFile>(QDir::tempPath()
                                                     + QStringLiteral("/img_download_XXXXXX"));
        if (!spoolFile->open() || spoolFile->write(memoryBody) != memoryBody.size())
            return false;
        memoryBody = QByteArray();
    }
    if (spoolFile)
        return spoolFile->write(chunk) == chunk.size();
    memoryBody += chunk;
    return true;
}

void RemoteImageDownload::failAndAbort(const QString& reason)
{
    failure = reason;
    idleTimer.stop();
    memoryBody = QByteArray();
    spoolFile.reset();
    // The reply finishes at once, inside abort(), and its handler finds the reason here.
    if (reply->isRunning())
        reply->abort();
}

QByteArray RemoteImageDownload::keptBody()
{
    if (!spoolFile)
        return std::exchange(memoryBody, QByteArray());
    QByteArray body;
    if (spoolFile->flush() && spoolFile->seek(0))
        body = spoolFile->readAll();
    if (body.size() != receivedBytes)
        failure = QStringLiteral("无法读取暂存的数据：%1").arg(spoolFile->errorString());
    spoolFile.reset();
    return failure.isEmpty() ? body : QByteArray();
}
