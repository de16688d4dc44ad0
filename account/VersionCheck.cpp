/*
 * Asks the service for its latest release and decides what the answer means for this build.
 * evaluate() runs its checks in a fixed order and returns at the first that decides: parseable
 * JSON, a status of boolean true, a readable release date, a readable build time, the time
 * comparison, and finally the package URL. The release record is filled in before the date check,
 * so every verdict from BadReleaseDate onwards carries it.
 */
#include "account/VersionCheck.h"

#include "account/ServiceWire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace versioncheck {

namespace {

Release releaseFrom(const QJsonObject& data)
{
    Release release;
    // A field that is missing or not a string reads as empty, so a missing data object ends in
    // BadReleaseDate.
    release.versionCode = ServiceWire::stringField(data, "version_code");
    release.versionName = ServiceWire::stringField(data, "version_name");
    release.downloadUrl = ServiceWire::stringField(data, "download_url");
    release.description = ServiceWire::stringField(data, "description");
    release.releaseDate = ServiceWire::stringField(data, "release_date");
    return release;
}

bool containsSpaceOrQuote(const QString& text)
{
    for (const QChar c : text) {
        // QChar::isSpace() also catches Unicode white space beyond the ASCII space and tab.
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return true;
    }
    return false;
}

}  // namespace

QNetworkRequest request()
{
    QNetworkRequest request = ServiceWire::request("/get_version.php");
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    return request;
}

QDateTime parseTime(const QString& text)
{
    return QDateTime::fromString(text, kTimeFormat);
}

bool isAcceptablePackageUrl(const QString& url)
{
    if (url.isEmpty() || containsSpaceOrQuote(url))
        return false;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !parsed.host().isEmpty();
}

Result evaluate(const QByteArray& body, const QString& buildTime)
{
    Result result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ServiceWire::cleanedBody(body), &error);
    // A body that is empty after cleaning is also a parse error, so it reads as NotJson.
    if (error.error != QJsonParseError::NoError) {
        result.verdict = Verdict::NotJson;
        return result;
    }
    // Valid JSON that is not an object gives an empty object here, so it ends as Refused rather
    // than NotJson.
    const QJsonObject root = document.object();
    const QJsonValue status = root.value(QLatin1String("status"));
    if (!status.isBool() || !status.toBool()) {
        result.verdict = Verdict::Refused;
        return result;
    }
    result.release = releaseFrom(root.value(QLatin1String("data")).toObject());
    const QDateTime released = parseTime(result.release.releaseDate);
    if (!released.isValid()) {
        result.verdict = Verdict::BadReleaseDate;
        return result;
    }
    const QDateTime built = parseTime(buildTime);
    if (!built.isValid()) {
        result.verdict = Verdict::BadBuildTime;
        return result;
    }
    // Both times are read as local time, so a release and a build stamped with the same second
    // compare equal and count as UpToDate.
    if (released <= built) {
        result.verdict = Verdict::UpToDate;
        return result;
    }
    // The package URL matters only for a release that is offered.
    result.verdict = isAcceptablePackageUrl(result.release.downloadUrl) ? Verdict::NewerRelease
                                                                        : Verdict::Refused;
    return result;
}

}  // namespace versioncheck
