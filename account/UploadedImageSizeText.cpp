/*
 * Formats byte counts for the uploaded-images page and adds them up without leaving the 64-bit
 * range.
 */
#include "account/UploadedImageSizeText.h"

#include <limits>

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;

QString twoDecimals(qint64 bytes, qint64 unit)
{
    // Example: 1536 bytes over KiB give "1.50", so the row shows "1.50 KB".
    return QString::number(double(bytes) / double(unit), 'f', 2);
}

}  // namespace

QString uploadedImageSizeText(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("-");
    if (bytes < KiB)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < MiB)
        return twoDecimals(bytes, KiB) + QStringLiteral(" KB");
    return twoDecimals(bytes, MiB) + QStringLiteral(" MB");
}

QString uploadedPageTotalText(qint64 bytes)
{
    // The same units as a row's size, except that nothing reads "0 B" instead of "-".
    const QString amount =
        bytes > 0 ? uploadedImageSizeText(bytes) : QString::number(bytes) + QStringLiteral(" B");
    return QStringLiteral("当前页文件大小总计: %1").arg(amount);
}

qint64 addedToPageTotal(qint64 total, qint64 size)
{
    // Example: a total of max-10 plus a size of 20 returns the maximum; a size of 0 or less is
    // added as it is.
    if (size > 0 && total > std::numeric_limits<qint64>::max() - size)
        return std::numeric_limits<qint64>::max();
    return total + size;
}
