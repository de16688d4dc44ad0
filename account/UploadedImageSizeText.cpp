#include "account/UploadedImageSizeText.h"

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;

QString twoDecimals(qint64 bytes, qint64 unit)
{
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
    QString amount;
    if (bytes >= MiB)
        amount = twoDecimals(bytes, MiB) + QStringLiteral(" MB");
    else if (bytes < KiB)
        amount = QString::number(bytes) + QStringLiteral(" B");
    else
        amount = twoDecimals(bytes, KiB) + QStringLiteral(" KB");
    return QStringLiteral("当前页文件大小总计: %1").arg(amount);
}
