#pragma once
#include <QByteArray>
#include <QSize>

// A JPEG decoder can hand back its picture at 1/2, 1/4 or 1/8 of the stored size for
// little more than the cost of reading the file, which is most of a conversion's time on
// a large photo. The final Lanczos resize needs room to filter, though: decoding at the
// written size itself aliases fine detail. So the decoder is asked for the smallest of
// these pictures that is still at least twice the written size in each direction, and
// the resize brings it to exactly the size a full decode would have given.
class JpegShrinkOnLoad
{
public:
    // The size written for an upright picture at a scale, each side truncated as the
    // converter does it; empty when a side would be zero (the picture is written unscaled).
    static QSize scaledTarget(const QSize& upright, double scale);

    // 1, 2, 4 or 8: how much smaller than stored the decoder may deliver a picture of the
    // stored size that is written at the scale. sidesSwapped for pictures stored on
    // their side (EXIF orientations 5 to 8), whose written width is the stored height.
    static int factorFor(const QSize& stored, bool sidesSwapped, double scale);

    // What the decoder delivers for the factor: each side divided and rounded up.
    static QSize decodedSize(const QSize& stored, int factor);

    // The library's "jpeg:size" value that makes its decoder deliver decodedSize().
    static QByteArray sizeHint(const QSize& stored, int factor);
};
