/*
 * Turns a failed reply into its error text, giving an inactivity-cancelled request as a timeout in
 * seconds.
 */
#include "upload/TransferTimeout.h"

#include <QNetworkReply>

QString attemptErrorText(const QNetworkReply* reply, int inactivityLimitMs)
{
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("传输超时：%1 秒内没有收发任何数据").arg(inactivityLimitMs / 1000.0);
    return reply->errorString();
}
