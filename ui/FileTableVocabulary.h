#pragma once
// The file table's columns and the state words of its conversion and upload columns.
// The states exist only as these texts (a run reads a row as converted when its conversion
// cell contains "已完成"), so the words are exactly what the user sees.

#include <QString>

enum FileTableColumn : int {
    CheckColumn = 0,
    NumberColumn,
    ThumbnailColumn,
    SourceColumn,           // source size over dimensions; Qt::UserRole holds the row's file path
    OutputColumn,           // estimated, later the real output size over dimensions
    ConversionStateColumn,  // 转码
    UploadStateColumn,      // 上传; Qt::UserRole holds the download URL once uploaded
    OperationColumn,        // 重新上传, 复制 and 删除 buttons
    FileTableColumnCount
};

namespace RowState {
// Both state columns
inline const QString kPending = QStringLiteral("待处理");
// Conversion column
inline const QString kConverted = QStringLiteral("已完成");
inline const QString kConversionFailed = QStringLiteral("失败");
// Upload column
inline const QString kAwaitingUpload = QStringLiteral("待上传");
inline const QString kUploading = QStringLiteral("上传中");
inline const QString kUploaded = QStringLiteral("上传成功");
inline const QString kUploadFailed = QStringLiteral("上传失败");
inline const QString kRetrying = QStringLiteral("重试中");  // the prefix of retryRound
inline const QString kReuploading = QStringLiteral("重新上传中");

// "重试中(round/rounds)": an automatic retry round of a failed upload.
inline QString retryRound(int round, int rounds)
{
    return QStringLiteral("%1(%2/%3)").arg(kRetrying).arg(round).arg(rounds);
}
}  // namespace RowState
