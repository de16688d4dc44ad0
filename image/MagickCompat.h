#pragma once
// The one place that includes MagickWand. Debian 12 ships ImageMagick 6.9,
// other systems ship 7; the few calls whose names or arguments differ
// between the two are wrapped here so the rest of the code reads the same.

#include <string>

#if __has_include(<MagickWand/MagickWand.h>)
#include <MagickWand/MagickWand.h>
#else
#include <wand/MagickWand.h>
#endif

#if MagickLibVersion >= 0x700
#define VEXTORA_MAGICK7 1
#else
#define VEXTORA_MAGICK7 0
#endif

namespace MagickCompat {

// Version 6 takes an extra blur factor; 1.0 keeps the filter as it is.
inline MagickBooleanType resizeImage(MagickWand* wand, size_t width, size_t height,
                                     FilterTypes filter)
{
#if VEXTORA_MAGICK7
    return MagickResizeImage(wand, width, height, filter);
#else
    return MagickResizeImage(wand, width, height, filter, 1.0);
#endif
}

// Version 6 readers may record a failure on the picture they hand back rather than
// on the wand (a file that is not what its suffix says gives an empty picture);
// version 7 reports every failure on the wand. Call only while the wand holds images.
inline ExceptionType pictureException(MagickWand* wand, std::string* text)
{
#if VEXTORA_MAGICK7
    (void)wand;
    (void)text;
    return UndefinedException;
#else
    const Image* image = GetImageFromMagickWand(wand);
    if (!image || image->exception.severity == UndefinedException)
        return UndefinedException;
    const ExceptionInfo& exception = image->exception;
    *text = exception.reason ? exception.reason : "";
    if (exception.description)
        *text += std::string(" (") + exception.description + ")";
    return exception.severity;
#endif
}

// True for colour models whose channels cannot be exported as sRGB as they are (CMYK,
// YCbCr, linear RGB and the like): such images must be transformed to sRGB first.
inline bool needsSrgbTransform(ColorspaceType colorspace)
{
    switch (colorspace) {
    case UndefinedColorspace:
    case sRGBColorspace:
    case GRAYColorspace:
    case TransparentColorspace:
        return false;
    default:
        return true;
    }
}

// Version 6 exports whatever a coder left in the opacity of a picture without alpha
// (the HEIC and AVIF coders leave it undefined, so such pictures came out partly
// transparent): make it opaque first. Version 7 exports such pictures as opaque itself.
inline MagickBooleanType defineOpaqueAlpha(MagickWand* wand)
{
#if VEXTORA_MAGICK7
    (void)wand;
    return MagickTrue;
#else
    if (MagickGetImageAlphaChannel(wand) != MagickFalse)
        return MagickTrue;
    return MagickSetImageAlphaChannel(wand, OpaqueAlphaChannel);
#endif
}

// A palette picture holds its colours in a table; writers treat such pictures apart
// (a GIF keeps the table instead of choosing its own), so make it hold them per pixel.
inline MagickBooleanType makeDirectClass(MagickWand* wand)
{
    Image* image = GetImageFromMagickWand(wand);
    if (!image)
        return MagickFalse;
#if VEXTORA_MAGICK7
    return SetImageStorageClass(image, DirectClass, nullptr);
#else
    return SetImageStorageClass(image, DirectClass);
#endif
}

}  // namespace MagickCompat
