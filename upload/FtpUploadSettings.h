#pragma once
#include <QString>

// Connection values of one FTP/FTPS target. The uploader keeps the current one and
// every transfer takes its own copy, so a later setConfig never changes a running upload.
struct FtpUploadSettings
{
    QString host;
    int port = 0;       // 0 when the configured text is not a whole number
    QString username;   // empty: the transfer URL carries no user part
    QString password;   // clear text in memory
    QString remoteDir;  // always begins with "/"
    QString baseUrl;    // public address of the uploaded files; may be empty
    bool passiveMode = false;
    QString protocol;                // "ftp" or "ftps" (implicit TLS)
    QString charset;                 // kept with the configuration; no effect on a transfer
    bool compatibilityMode = false;  // kept with the configuration; no effect on a transfer
    QString tlsVersion;              // "none", "1.2" or "1.3"; read only for "ftps"
    QString ftpPort;        // active-mode address in libcurl's FTPPORT form, handed over as is
    QString activeAddress;  // active-mode local address, used with port 20
};
