#pragma once
// How stored setting values map to the choices the settings page offers.

#include <QString>

// The position combo offers five of the nine watermark anchors (0 to 8, row by row from the
// top left): 左上角 0, 右上角 2, 左下角 6, 右下角 8, 居中 4.
int anchorForPositionIndex(int comboIndex);  // no item (-1) or unknown: 8
int positionIndexForAnchor(int anchor);      // an anchor the combo lacks: 右下角

// Index in the default-method combo (阿里云OSS 0, FTP上传 1, 腾讯云COS 2) for a stored
// method; anything unknown is OSS.
int uploadMethodIndex(const QString& method);

// The protocol as the FTP uploader expects it: "ftps" for any letter case of "ftps",
// otherwise "ftp". Older files stored "FTP" and "FTPs".
QString canonicalFtpProtocol(const QString& protocol);
