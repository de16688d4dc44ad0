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
    if (data.isEmpty())
        return true;
    if (file->write(data) == data.size())
        return true;
    writeError = file->errorString();
    return false;
}

void PackageDownload::onReplyFinished()
{
    if (!reply)
        return;
    if (writeError.isEmpty() && reply->error() == QNetworkReply::NoError)
        writeAvailable();
    if (writeError.isEmpty() && reply->error() != QNetworkReply::NoError) {
        finishWith(false, reply->errorString());
        return;
    }
    if (writeError.isEmpty() && !file->flush())
        writeError = file->errorString();
    if (!writeError.isEmpty()) {
        file->close();
        file->remove();
        finishWith(false, writeError);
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
