#include "image/PngDirectReader.h"

#include <QFile>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// sRGB's gamma as the chunk stores it (1/2.2 times 100000).
constexpr png_fixed_point SrgbGamma = 45455;
constexpr size_t SignatureBytes = 8;

// A file this reader declines or cannot decode is read by the library, which reports its
// own errors: nothing is printed here.
[[noreturn]] void jumpBack(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{}

bool carriesProfileText(png_structp png, png_infop info)
{
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        if (qstrnicmp(texts[i].key, "Raw profile", 11) == 0)
            return true;
    }
    return false;
}

// Chunks after the header that change what the library's reader makes of the samples,
// or carry something a conversion might keep.
bool hasOnlyPlainDetails(png_structp png, png_infop info)
{
    if (png_get_valid(png, info,
                      PNG_INFO_tRNS | PNG_INFO_iCCP | PNG_INFO_eXIf | PNG_INFO_sBIT | PNG_INFO_oFFs
                          | PNG_INFO_PLTE | PNG_INFO_sPLT | PNG_INFO_hIST | PNG_INFO_pCAL
                          | PNG_INFO_sCAL))
        return false;
    png_fixed_point gamma = 0;
    if (png_get_gAMA_fixed(png, info, &gamma) && gamma != SrgbGamma)
        return false;
    png_unknown_chunkp unknown = nullptr;
    return png_get_unknown_chunks(png, info, &unknown) == 0 && !carriesProfileText(png, info);
}

bool isWantedKind(png_structp png, png_infop info)
{
    const int type = png_get_color_type(png, info);
    return (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA)
        && png_get_bit_depth(png, info) == 16
        && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE
        && hasOnlyPlainDetails(png, info);
}

// The picture the library's reader would make: 16-bit samples taken as they are, alpha
// only when the file has it, depth 16.
MagickWand* newPicture(size_t width, size_t height, bool alpha)
{
    MagickWand* picture = NewMagickWand();
    PixelWand* background = NewPixelWand();
    bool made = picture && background
        && PixelSetColor(background, alpha ? "none" : "black") != MagickFalse
        && MagickNewImage(picture, width, height, background) != MagickFalse
        && MagickSetImageDepth(picture, 16) != MagickFalse;
    if (made && !alpha)
        made = MagickSetImageAlphaChannel(picture, DeactivateAlphaChannel) != MagickFalse;
    if (background)
        DestroyPixelWand(background);
    if (!made && picture)
        picture = DestroyMagickWand(picture);
    return made ? picture : nullptr;
}

// libpng reports errors by a long jump: nothing with a destructor may live between the
// setjmp and the calls that can jump, so the state is plain and the buffers are the
// caller's.
struct Decoding
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    MagickWand* picture = nullptr;
};

bool decodeRows(Decoding& d, FILE* file, std::vector<png_byte>& row)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_init_io(d.png, file);
    png_set_sig_bytes(d.png, int(SignatureBytes));
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_read_info(d.png, d.info);
    if (!isWantedKind(d.png, d.info))
        return false;
    // The library's pixels are 16-bit in this machine's byte order.
    png_set_swap(d.png);
    png_read_update_info(d.png, d.info);
    const size_t width = png_get_image_width(d.png, d.info);
    const size_t height = png_get_image_height(d.png, d.info);
    const bool alpha = png_get_color_type(d.png, d.info) == PNG_COLOR_TYPE_RGB_ALPHA;
    row.resize(png_get_rowbytes(d.png, d.info));
    d.picture = newPicture(width, height, alpha);
    if (!d.picture)
        return false;
    for (size_t y = 0; y < height; ++y) {
        png_read_row(d.png, row.data(), nullptr);
        if (MagickImportImagePixels(d.picture, 0, ssize_t(y), width, 1, alpha ? "RGBA" : "RGB",
                                    ShortPixel, row.data())
            == MagickFalse)
            return false;
    }
    // Some details may follow the pixels (an eXIf chunk, texts).
    png_read_end(d.png, d.endInfo);
    return hasOnlyPlainDetails(d.png, d.endInfo);
}

}  // namespace

bool PngDirectReader::read(MagickWand* wand, const QString& filePath)
{
    FILE* file = std::fopen(QFile::encodeName(filePath).constData(), "rb");
    if (!file)
        return false;
    png_byte signature[SignatureBytes];
    if (std::fread(signature, 1, SignatureBytes, file) != SignatureBytes
        || png_sig_cmp(signature, 0, SignatureBytes) != 0) {
        std::fclose(file);
        return false;
    }
    Decoding d;
    std::vector<png_byte> row;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, ignoreWarning);
    if (d.png) {
        d.info = png_create_info_struct(d.png);
        d.endInfo = png_create_info_struct(d.png);
    }
    const bool decoded = d.info && d.endInfo && decodeRows(d, file, row)
        && MagickAddImage(wand, d.picture) != MagickFalse;
    png_destroy_read_struct(&d.png, &d.info, &d.endInfo);
    std::fclose(file);
    if (d.picture)
        DestroyMagickWand(d.picture);
    return decoded;
}
