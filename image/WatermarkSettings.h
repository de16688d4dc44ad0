#pragma once
#include <QColor>
#include <QString>

// The watermark values of a run. A default-constructed record holds the values the
// watermark manager starts with before anything is loaded.
struct WatermarkSettings
{
    bool enabled = false;
    bool isTextWatermark = true;
    QString text = QStringLiteral("水印文字");
    QString font = QStringLiteral("Microsoft YaHei");
    int fontSize = 16;
    QColor textColor = QColor(0, 0, 0);
    int textOpacity = 70;
    int position = 4;
    int offsetX = 0;
    int offsetY = 0;
    QString imagePath;
    int imageOpacity = 70;
    int imageSize = 100;
    int imagePosition = 4;
    int imageOffsetX = 0;
    int imageOffsetY = 0;
};
