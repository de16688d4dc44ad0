#pragma once
#include "image/MagickCompat.h"

#include <QString>

// The library's PNG coder holds one process-wide lock for the whole of every PNG it reads,
// pings or writes, so in one process PNG decodes run one after another however many
// workers there are. This reader decodes with libpng itself, outside that lock, for the
// PNGs whose samples the library would take over unchanged and whose other details a
// conversion drops anyway: truecolour at 16 bits, with or without alpha, not interlaced,
// no transparency, colour-profile, EXIF, significant-bits or offset chunks, no gamma
// other than sRGB's, no profile carried in text and no chunk libpng does not know. Their
// depth above 8 bits sends every conversion through the rebuild from 8-bit pixels, which
// keeps nothing of the reader's but the pixels.
class PngDirectReader
{
public:
    // Appends the file's picture to the wand, as the library's reader would give its
    // samples. False, with the wand as it was, for any other file or any decoding trouble:
    // the caller then reads the file the usual way.
    static bool read(MagickWand* wand, const QString& filePath);
};
