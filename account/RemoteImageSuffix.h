#pragma once
#include <QString>

// The suffix of an image URL as the page reads it: the URL trimmed, its path fully
// decoded, the text after the last dot of the path's last segment; empty when there is
// none. Case is kept.
QString remoteImageSuffix(const QString& url);
