/*
 * Translates between combo indices and stored values through a fixed table and a switch, with a
 * fixed fallback for anything that is not listed.
 */
#include "ui/settings/SettingsValueMapping.h"
#include "core/UploadMethod.h"

namespace {
const int kAnchorsByIndex[] = {0, 2, 6, 8, 4};
const int kBottomRightIndex = 3;
}  // namespace

int anchorForPositionIndex(int comboIndex)
{
    // For example, index 2 gives anchor 6, while 5 or -1 falls outside the five entries and gives
    // 8.
    if (comboIndex < 0 || comboIndex >= int(sizeof kAnchorsByIndex / sizeof *kAnchorsByIndex))
        return 8;
    return kAnchorsByIndex[comboIndex];
}

int positionIndexForAnchor(int anchor)
{
    // Searches the same table, so the two functions invert each other for the five listed anchors.
    for (int i = 0; i < int(sizeof kAnchorsByIndex / sizeof *kAnchorsByIndex); ++i) {
        if (kAnchorsByIndex[i] == anchor)
            return i;
    }
    return kBottomRightIndex;
}

int uploadMethodIndex(const QString& method)
{
    switch (uploadMethodOf(method)) {
    case UploadMethod::Ftp:
        return 1;
    case UploadMethod::Cos:
        return 2;
    case UploadMethod::Oss:
    case UploadMethod::Unknown:
        break;
    }
    return 0;
}

QString canonicalFtpProtocol(const QString& protocol)
{
    return protocol.compare(QLatin1String("ftps"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("ftps")
        : QStringLiteral("ftp");
}
