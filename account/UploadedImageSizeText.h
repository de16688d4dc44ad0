#pragma once
#include <QString>
#include <QtGlobal>

// The size column of the uploaded-images page: "-" for no size, then B, KB or MB with two
// decimals (1024 bytes already read "1.00 KB", 1048576 bytes "1.00 MB").
QString uploadedImageSizeText(qint64 bytes);

// The page's size total: "当前页文件大小总计: " and the sum in B, KB or MB.
QString uploadedPageTotalText(qint64 bytes);

// The page total with one more row's positive size added; the sum of sizes the service
// sends may pass the 64-bit range and then stays at the largest 64-bit value.
qint64 addedToPageTotal(qint64 total, qint64 size);
