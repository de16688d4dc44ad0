#pragma once
#include <QString>

// An FTP profile of the older settings.ini form (array FTP_Profiles); password in clear text.
struct FtpProfile
{
    QString name;
    QString host;
    QString port;
    QString username;
    QString password;
    QString remoteDir;
    QString baseUrl;
    QString protocol;
    bool passiveMode = true;
    QString charset;
    bool compatibilityMode = false;
    QString tlsVersion;
};
