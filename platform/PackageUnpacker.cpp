/*
 * Holds the shared entry-name check and the two ways a concrete unpacker records a failure. Both
 * store the text, log it and return false; they differ only in whether another unpacker may still
 * try the package.
 */
#include "platform/PackageUnpacker.h"

#include <QDebug>
#include <QRegularExpression>

namespace platform {

bool PackageUnpacker::isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    if (driveLetter.match(name).hasMatch())
        return false;
    const QStringList segments = name.split(QLatin1Char('/'));
    // Only a whole ".." segment is refused: "a..b" or "..x" still pass.
    return !segments.contains(QStringLiteral(".."));
}

bool PackageUnpacker::fail(const QString& text)
{
    errorText = text;
    unreadable = false;
    qDebug().noquote() << text;
    return false;
}

bool PackageUnpacker::failUnreadable(const QString& text)
{
    fail(text);
    // Set after calling fail, which always clears the flag, so only this path leaves it true.
    unreadable = true;
    return false;
}

}  // namespace platform
