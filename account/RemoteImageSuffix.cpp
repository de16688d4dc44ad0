/*
 * Takes the suffix from the URL's path alone, so a query or fragment never supplies it.
 */
#include "account/RemoteImageSuffix.h"

#include <QUrl>

QString remoteImageSuffix(const QString& url)
{
    const QString path = QUrl(url.trimmed()).path(QUrl::FullyDecoded);
    const QString lastSegment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = lastSegment.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : lastSegment.mid(dot + 1);
}
