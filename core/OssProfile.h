#pragma once
#include <QString>

// An OSS profile of the older settings.ini form (array OSS_Profiles); secret in clear text.
struct OssProfile
{
    QString name;
    QString endpoint;
    QString accessKeyId;
    QString accessKeySecret;
    QString bucketName;
    QString uploadPath;
    QString customDomain;
};
