/*
 * Draws the four menu icons into transparent 24×24 pixmaps with antialiasing. menuIconForName
 * turns an icon name into an icon kind and a colour, and paintMenuIcon then draws that kind in
 * that colour. Each shape is built from an outline step and a fill step that share one painter, so
 * the helper chosen last decides how the next shape looks.
 */
#include "ui/MenuIconPainter.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void useOutline(QPainter& painter, const QColor& color)
{
    // A 1.5 px pen with square caps and bevel joins draws every outlined shape; clearing the brush
    // stops closed shapes from being filled.
    QPen pen(color, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
}

void useFill(QPainter& painter, const QColor& color)
{
    // Filled shapes have no pen, so they stay at their exact rectangle size without a stroke
    // around them.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
}

void paintImageProcessing(QPainter& p, const QColor& c)
{
    useOutline(p, c);
    // Qt::AbsoluteSize gives the corner radii in pixels (2 px), not as a percentage of the
    // rectangle.
    p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2, Qt::AbsoluteSize);
    p.drawLine(QPointF(8, 8), QPointF(16, 8));
    p.drawLine(QPointF(8, 11), QPointF(16, 11));
    p.drawLine(QPointF(8, 14), QPointF(13, 14));
    useFill(p, c);
    // The solid dot is drawn before the outlined ring, so the ring's stroke lies on top of it.
    p.drawEllipse(QRect(14, 15, 4, 4));
    useOutline(p, c);
    p.drawEllipse(QRect(12, 12, 8, 8));
    p.drawLine(QPointF(17, 17), QPointF(20, 20));
}

void paintImageManagement(QPainter& p, const QColor& c)
{
    useOutline(p, c);
    // The four 8×8 squares form a 2×2 grid with a 2 px gap, starting at x or y 3 and 13.
    for (const QRectF& r :
         {QRectF(3, 3, 8, 8), QRectF(13, 3, 8, 8), QRectF(3, 13, 8, 8), QRectF(13, 13, 8, 8)})
        p.drawRoundedRect(r, 1, 1, Qt::AbsoluteSize);
    useFill(p, c);
    // A 3×3 dot sits near the middle of each square, for example (6,6,3,3) inside (3,3,8,8).
    for (const QRect& r :
         {QRect(6, 6, 3, 3), QRect(16, 6, 3, 3), QRect(6, 16, 3, 3), QRect(16, 16, 3, 3)})
        p.drawEllipse(r);
}

void paintLogin(QPainter& p, const QColor& c)
{
    useOutline(p, c);
    p.drawEllipse(QRect(12, 9, 5, 5));
    // The curve runs from (6,21) to (18,21), bending up towards the control point (12,15) to form
    // an arch under the circle.
    QPainterPath shoulders(QPointF(6, 21));
    shoulders.quadTo(QPointF(12, 15), QPointF(18, 21));
    p.drawPath(shoulders);
}

void paintExit(QPainter& p, const QColor& c)
{
    useOutline(p, c);
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

}  // namespace

QPixmap paintMenuIcon(const QColor& color, MenuIcon icon)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    switch (icon) {
    case MenuIcon::ImageProcessing:
        paintImageProcessing(painter, color);
        break;
    case MenuIcon::ImageManagement:
        paintImageManagement(painter, color);
        break;
    case MenuIcon::Login:
        paintLogin(painter, color);
        break;
    case MenuIcon::Exit:
        paintExit(painter, color);
        break;
    }
    // The painter is ended before the pixmap is returned, so every drawing step is finished on it.
    painter.end();
    return pixmap;
}

// Returns false and leaves *icon and *color unchanged when no name matches; both pointers must be
// valid.
bool menuIconForName(const QString& name, MenuIcon* icon, QColor* color)
{
    struct Entry
    {
        const char* name;
        MenuIcon icon;
        const char* color;
    };
    static const Entry entries[] = {
        {"image-processing-icon", MenuIcon::ImageProcessing, "#3B82F6"},
        {"image-management-icon", MenuIcon::ImageManagement, "#06B6D4"},
        {"login-icon", MenuIcon::Login, "#F59E0B"},
        {"exit-icon", MenuIcon::Exit, "#EF4444"},
    };
    for (const Entry& e : entries) {
        // The match is exact and case-sensitive against the table's four names.
        if (name == QLatin1String(e.name)) {
            *icon = e.icon;
            *color = QColor(QLatin1String(e.color));
            return true;
        }
    }
    return false;
}
