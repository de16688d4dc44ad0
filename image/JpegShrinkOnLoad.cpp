#include "image/JpegShrinkOnLoad.h"

#include <cmath>

namespace {

// Scales the decoder delivers in its fast paths, largest reduction first.
constexpr int Factors[] = {8, 4, 2};

// The final resize keeps at least this much of the decoded picture per written pixel.
constexpr int FilterMargin = 2;

int dividedRoundingUp(int side, int factor)
{
    return (side + factor - 1) / factor;
}

}  // namespace

QSize JpegShrinkOnLoad::scaledTarget(const QSize& upright, double scale)
{
    if (!(scale > 0.0 && scale < 1.0))
        return upright;
    const QSize target(int(double(upright.width()) * scale), int(double(upright.height()) * scale));
    return target.isEmpty() ? QSize() : target;
}

int JpegShrinkOnLoad::factorFor(const QSize& stored, bool sidesSwapped, double scale)
{
    if (!(scale > 0.0 && scale < 1.0) || stored.isEmpty())
        return 1;
    const QSize upright = sidesSwapped ? stored.transposed() : stored;
    QSize target = scaledTarget(upright, scale);
    if (target.isEmpty())
        return 1;
    if (sidesSwapped)
        target.transpose();
    for (const int factor : Factors) {
        const QSize decoded = decodedSize(stored, factor);
        if (decoded.width() >= FilterMargin * target.width()
            && decoded.height() >= FilterMargin * target.height())
            return factor;
    }
    return 1;
}

QSize JpegShrinkOnLoad::decodedSize(const QSize& stored, int factor)
{
    return QSize(dividedRoundingUp(stored.width(), factor),
                 dividedRoundingUp(stored.height(), factor));
}

// The library divides the stored size by the hint, truncates the quotient and lets the
// decoder pick the smallest of its scales that is not below one over it. A hint of the
// stored size divided and truncated makes that quotient the factor itself.
QByteArray JpegShrinkOnLoad::sizeHint(const QSize& stored, int factor)
{
    if (factor <= 1)
        return QByteArray();
    return QByteArray::number(stored.width() / factor) + 'x'
        + QByteArray::number(stored.height() / factor);
}
