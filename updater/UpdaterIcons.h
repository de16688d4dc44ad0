#pragma once
// The updater's two painted icons: the tray icon (a blue disc with an upward arrow)
// and one frame of the turning busy icon.

#include <QPixmap>

class UpdaterIcons
{
public:
    static QPixmap trayIcon();                   // 64 x 64
    static QPixmap busyIcon(int rotationAngle);  // 48 x 48, turned by the angle in degrees
};
