/*
 * Appends a UTF-8 endpoint path to the build-defined base URL; builds that do not define it fail.
 */
#include "core/ServiceUrl.h"

#ifndef VEXTORA_SERVICE_BASE_URL
#error "VEXTORA_SERVICE_BASE_URL must be defined by the build"
#endif

QString serviceUrl(const char* path)
{
    return QStringLiteral(VEXTORA_SERVICE_BASE_URL) + QString::fromUtf8(path);
}
