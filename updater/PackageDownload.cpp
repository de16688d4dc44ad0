#include "updater/PackageDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

PackageDownload::PackageDownload(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), manager(manager)
{}

PackageDownload::~PackageDownload()
{
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

bool PackageDownload::start(const QUrl& url, const QString& filePath)
{
    file = std::make_unique<QFile>(filePath);
    writeError.clear();
    // Unbuffered: the result of each write tells whether its bytes reached the file.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Not a limit on the whole transfer: a slow package that keeps coming is never cut.
    request.setTransferTimeout(stallLimitMs);
    reply = manager->get(request);
    connect(reply, &QNetworkReply::downloadProgress, this, &PackageDownload::progressChanged);
    connect(reply, &QNetworkReply::readyRead, this, &PackageDownload::onDownloadReadyRead);
    connect(reply, &QNetworkReply::finished, this, &PackageDownload::onReplyFinished);
    return true;
}

void PackageDownload::onDownloadReadyRead()
{
    if (!reply || !file || !writeError.isEmpty())
        return;
    if (!writeAvailable())
        reply->abort();  // finished follows and reports the write error
}

bool PackageDownload::writeAvailable()
{
    const QByteArray data = reply->readAll();
    qint64 written = 0;
    // A write that falls short sets no error; only the next one, which meets the full
    // disk itself, tells why.
    while (written < data.size()) {
        const qint64 result = file->write(data.constData() + written, data.size() - written);
        if (result <= 0) {
            writeError = file->errorString();
            return false;
        }
        written += result;
    }
    return true;
}

QString PackageDownload::networkErrorText() const
{
    // The network stack ends a transfer past its time-out as "cancelled", which would hide
    // what happened; this class cancels a transfer itself only after a failed write.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("传输超时：%1 秒内没有收发任何数据").arg(stallLimitMs / 1000.0);
    return reply->errorString();
}

void PackageDownload::onReplyFinished()
{
    if (!reply)
        return;
    if (writeError.isEmpty() && reply->error() == QNetworkReply::NoError)
        writeAvailable();
    if (writeError.isEmpty() && reply->error() == QNetworkReply::NoError && !file->flush())
        writeError = file->errorString();
    const QString failure = !writeError.isEmpty()  ? writeError
        : reply->error() != QNetworkReply::NoError ? networkErrorText()
                                                   : QString();
    if (!failure.isEmpty()) {
        file->close();
        file->remove();
        finishWith(false, failure);
        return;
    }
    file->close();
    file.reset();
    finishWith(true, QString());
}

void PackageDownload::finishWith(bool success, const QString& errorText)
{
    reply->deleteLater();
    reply = nullptr;
    emit finished(success, errorText);
}
