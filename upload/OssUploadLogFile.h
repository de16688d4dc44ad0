#pragma once
// The log file written after each successful OSS upload: "<yyyyMMddHHmmss>-<4 hex digits>.log".
#include <QString>
#include <QStringList>

class QFile;

// Opens a new log file in folder for this second's stamp, trying the 4-digit numbers from
// firstNumber on, so an existing log file is never replaced. False with the file's error
// text when no file can be created (its last tried path is left in file).
bool openUniqueLogFile(QFile& file, const QString& folder, const QString& stamp, int firstNumber);

// Creates folder when needed and writes the lines (UTF-8, each ended by a line feed) into
// a new log file. Gives the file's path and, on failure, the error text.
bool writeOssUploadLog(const QString& folder, const QStringList& lines, QString* path,
                       QString* errorText);
