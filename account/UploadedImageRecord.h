#pragma once
#include <QString>
#include <QtGlobal>

// One image the web service recorded for the account, as its image-list reply sends it.
// Missing fields read as 0 or empty.
struct UploadedImageRecord
{
    int id = 0;  // 1 to 2^31-1; 0 when the service gave no usable id
    QString imageUrl;
    qint64 fileSize = 0;  // 0 when missing or not a number
    QString uploadTime;
    QString uploadMethod;
};
