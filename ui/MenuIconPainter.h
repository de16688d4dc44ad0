#pragma once
// Line icons of the side menu, painted at run time on a transparent 24 x 24 pixmap.

#include <QColor>
#include <QPixmap>
#include <QString>

enum class MenuIcon { ImageProcessing, ImageManagement, Login, Exit };

QPixmap paintMenuIcon(const QColor& color, MenuIcon icon);

// Looks an icon name up ("image-processing-icon", ...). False for an unknown name.
bool menuIconForName(const QString& name, MenuIcon* icon, QColor* color);
