#pragma once
// The columns of the uploaded-images table and of the batch-download table, and the states
// of a batch-download row. A row's state is kept as a value in its state cell; the words
// and colours are only how it is shown.

#include <QString>

enum UploadedImageColumn : int {
    ImageSelectColumn = 0,    // 选择: the check box; Qt::UserRole of its item holds the image id
    ImagePreviewColumn,       // 预览: the thumbnail label, property "imageUrl"
    ImageFormatColumn,        // 格式
    ImageSizeColumn,          // 文件大小
    ImageUploadTimeColumn,    // 上传时间
    ImageUploadMethodColumn,  // 上传方式
    ImageActionColumn,  // 操作: 复制 and 下载 (property "imageUrl"), 删除 (property "imageId")
    UploadedImageColumnCount
};

enum BatchDownloadColumn : int {
    DownloadNumberColumn = 0,  // 序号
    DownloadNameColumn,        // 文件名, also the tool tip
    DownloadProgressColumn,    // 进度: a progress bar
    DownloadStateColumn,       // 状态: Qt::UserRole holds the row's BatchDownloadState
    BatchDownloadColumnCount
};

enum class BatchDownloadState : int {
    Waiting,      // 等待中
    Downloading,  // 下载中
    Done,         // 完成
    Failed,       // 失败: a network error or a bound passed; the reason is the tool tip
    SaveFailed,   // 保存失败
    Cancelled,    // 已取消
};

// What a row shows for its state: the word and its colour.
struct BatchDownloadStateLook
{
    QString text;
    const char* colour;
};

inline BatchDownloadStateLook batchDownloadStateLook(BatchDownloadState state)
{
    switch (state) {
    case BatchDownloadState::Waiting:
        return {QStringLiteral("等待中"), "#999999"};
    case BatchDownloadState::Downloading:
        return {QStringLiteral("下载中"), "#3B82F6"};
    case BatchDownloadState::Done:
        return {QStringLiteral("完成"), "#10B981"};
    case BatchDownloadState::Failed:
        return {QStringLiteral("失败"), "#EF4444"};
    case BatchDownloadState::SaveFailed:
        return {QStringLiteral("保存失败"), "#EF4444"};
    case BatchDownloadState::Cancelled:
        break;
    }
    return {QStringLiteral("已取消"), "#F59E0B"};
}
