#pragma once
#include <QString>

// The web-service base URL (compiled in) followed directly by path, a UTF-8 endpoint path
// such as "/get_version.php". Nothing is inserted or escaped; a null or empty path gives
// the base URL alone.
QString serviceUrl(const char* path);
