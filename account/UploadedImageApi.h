#pragma once
#include "account/ImageDeleteReply.h"
#include "account/ServiceWire.h"
#include "account/UploadedImageListReply.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

// The two web-service endpoints of the uploaded-images page: "/get_image_list.php", a page
// at a time, and "/delete_image_logs.php". Bodies are forms with every value fully encoded.
class UploadedImageApi
{
public:
    // Page counts beyond this are not a real account's list: a reply claiming more is
    // treated as malformed instead of filling the page combo with that many items.
    static constexpr int MaxTotalPages = 100000;

    // Fields token, page, per_page; the token is sent as held, also when empty.
    static ServicePost listPost(const QString& token, int page, int perPage);
    static UploadedImageListReply parseListReply(const QByteArray& body);

    // Fields token, ids: the ids in decimal, joined by "," in the order given.
    static ServicePost deletePost(const QString& token, const QList<int>& ids);
    static ImageDeleteReply parseDeleteReply(const QByteArray& body);

    // The service's refusal texts that mean the token no longer counts.
    static bool isTokenRejection(const QString& message);
    // A JSON number or a string of decimal digits; 0 otherwise. A number beyond 64 bits
    // saturates at the nearest 64-bit value; a digit string beyond 64 bits reads as 0.
    static qint64 readFileSize(const QJsonValue& value);
    // number as a 64-bit integer, clamped to the 64-bit range first.
    static qint64 saturatedInt64(double number);
};
