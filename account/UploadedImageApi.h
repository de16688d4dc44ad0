#pragma once
#include "account/ImageDeleteReply.h"
#include "account/UploadedImageListReply.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkRequest>
#include <QString>

// The two web-service endpoints of the uploaded-images page: the image list, a page at a
// time, and the deletion of image records. Bodies are form-encoded with every value fully
// percent-encoded, so a "+" in a token or an id list is not read back as a space.
class UploadedImageApi
{
public:
    // Page counts beyond this are not a real account's list: a reply claiming more is
    // treated as malformed instead of filling the page combo with that many items.
    static constexpr int MaxTotalPages = 100000;

    static QNetworkRequest listRequest();
    static QByteArray listBody(const QString& token, int page, int perPage);
    static UploadedImageListReply parseListReply(const QByteArray& body);

    static QNetworkRequest deleteRequest();
    // ids in decimal, joined by "," in the order given.
    static QByteArray deleteBody(const QString& token, const QList<int>& ids);
    static ImageDeleteReply parseDeleteReply(const QByteArray& body);

    // The service's refusal texts that mean the token no longer counts.
    static bool isTokenRejection(const QString& message);
    // A JSON number or a string of decimal digits; 0 otherwise.
    static qint64 readFileSize(const QJsonValue& value);
};
