#pragma once
// The web service's latest-release question ("/get_version.php") and what its answer means
// for this build: the request, the reading of the reply and the comparison of release times.

#include "core/BuildInfo.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QString>

namespace versioncheck {

// Shown to the user beside the version; the build time is compared with release times.
inline const QString kCurrentVersion = QString::fromUtf8(BuildInfo::kShownVersion);
inline const QString kEdition = QString::fromUtf8(BuildInfo::kEdition);
inline const QString kBuildTime = QString::fromUtf8(BuildInfo::kBuildTime);
// Both times are read as local time in this form.
inline const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The release record of a successful reply; every value read as a string.
struct Release
{
    QString versionCode;
    QString versionName;
    QString downloadUrl;
    QString description;
    QString releaseDate;
};

// What a reply body says, in the order the checks are made.
enum class Verdict {
    NotJson,         // the body is no JSON
    Refused,         // "status" is not the boolean true, or an offered package URL is unusable
    BadReleaseDate,  // "release_date" is not in the time format
    BadBuildTime,    // this build's own time is not in the time format
    UpToDate,        // the release is not later than this build
    NewerRelease,    // the release is strictly later than this build
};

struct Result
{
    Verdict verdict = Verdict::NotJson;
    Release release;
};

// GET of the endpoint with the service's transfer time-out and the form content type; no
// body, no query, no token.
QNetworkRequest request();

// Reads a reply body (byte order marks and control bytes in front tolerated) and compares its release time with `buildTime`.
Result evaluate(const QByteArray& body, const QString& buildTime = kBuildTime);

// The package URL is handed to a program started with administrator rights: only a
// non-empty http or https URL with a host, free of white space and quotes, is accepted,
// so that no value can add options of its own to that program's command line.
bool isAcceptablePackageUrl(const QString& url);

// A time in kTimeFormat as local time; an invalid date-time when the text does not fit.
QDateTime parseTime(const QString& text);

}  // namespace versioncheck
