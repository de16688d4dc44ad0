#pragma once
#include <QString>

// Where a downloaded image goes: the last segment of its URL path is the file name, the
// segments before it a folder tree under the folder the user chose. URL paths come from the
// web service, so a path can never lead out of that folder: empty, "." and ".." segments
// are dropped, a backslash separates segments like a slash, and a target whose cleaned
// absolute path still lies outside the chosen folder is refused. Control characters (NUL
// among them) are removed from every segment, so the name shown is the name written.
struct DownloadTarget
{
    QString fileName;           // also the name shown for the row
    QString folderPath;         // created with its parents before writing
    QString filePath;           // folderPath + "/" + fileName
    bool insideFolder = false;  // false: refused, nothing may be written
};

// The file name of a download: the last segment of the URL's fully decoded path, or
// "image_<rowNumber>.jpg" when there is none (no path, a path ending in a separator, or a
// last segment of "." or "..").
QString downloadFileName(const QString& url, int rowNumber);

DownloadTarget downloadTargetFor(const QString& url, int rowNumber, const QString& chosenFolder);

// True when path, cleaned and made absolute, lies strictly below folder.
bool isInsideFolder(const QString& path, const QString& folder);
