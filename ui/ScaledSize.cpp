/*
 * Shrinks a size by a factor. For example, 1000 x 3 at 0.25 gives 250 x 1, because 0.75 truncates
 * to 0 and is raised to 1.
 */
#include "ui/ScaledSize.h"

#include <algorithm>

QSize scaledSizeByFactor(const QSize& size, double factor)
{
    if (size.width() < 0 || size.height() < 0 || !(factor > 0.0 && factor <= 1.0))
        return size;
    return QSize(std::max(1, static_cast<int>(size.width() * factor)),
                 std::max(1, static_cast<int>(size.height() * factor)));
}
