#pragma once
#include "account/UploadedImageRecord.h"

#include <QList>
#include <QString>

// What one image-list reply says, read from its body.
struct UploadedImageListReply
{
    enum class Outcome {
        Page,       // a page of records with its pagination
        Malformed,  // not a JSON object, or a page count no page combo could hold
        Refused,    // "status" false; message holds the service's text
    };

    Outcome outcome = Outcome::Malformed;
    QString message;
    // The refusal names an invalid, expired or banned token: the login no longer counts.
    bool tokenRejected = false;
    int total = 0;
    int totalPages = 0;
    int currentPage = 0;
    QList<UploadedImageRecord> records;
};
