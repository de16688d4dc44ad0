#include "image/ImageConverter.h"

#include "core/FileKind.h"
#include "core/ReplaceFile.h"
#include "core/SvgSanitizer.h"
#include "image/JpegShrinkOnLoad.h"
#include "image/MagickCompat.h"
#include "image/MagickThreadShare.h"
#include "image/PngDirectReader.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const QString kFailed = QStringLiteral("失败：");

const QString kStepRead = QStringLiteral("读取图片");
const QString kStepAutoOrient = QStringLiteral("自动调整图片方向");
const QString kStepResize = QStringLiteral("缩放图片");
const QString kStepFormat = QStringLiteral("设置输出格式");
const QString kStepQuality = QStringLiteral("设置图片质量");
const QString kStepWrite = QStringLiteral("保存图片");
const QString kStepNewImage = QStringLiteral("创建新图像");
const QString kStepImport = QStringLiteral("导入像素数据");
const QString kStepExport = QStringLiteral("导出像素数据");
const QString kStepColorspace = QStringLiteral("转换颜色空间");
const QString kStepDropDetails = QStringLiteral("清除图片元数据");

const QString kNoWand = QStringLiteral("MagickWand未初始化");
const QString kNullWand = QStringLiteral("MagickWand为空");
const QString kNullImage = QStringLiteral("QImage为空");
const QString kCannotCreateWand = QStringLiteral("无法创建MagickWand");
const QString kCannotCreatePixelWand = QStringLiteral("无法创建PixelWand");

// One contiguous RGBA buffer, 4 bytes a pixel and no padding between rows,
// which is what the library's bulk import and export expect.
const char* const kPixelMap = "RGBA";

QImage packedRgba(const QImage& image)
{
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.bytesPerLine() != qsizetype(rgba.width()) * 4)
        rgba = rgba.copy();
    return rgba;
}

// The library reads "%d", "%o" and "%x" in a file name it writes as a frame number
// ("50%off.png" would become "500ff.png") and "%%" as one "%": doubled, each stays.
QByteArray literalOutputName(const QString& path)
{
    return QString(path).replace(QLatin1Char('%'), QStringLiteral("%%")).toUtf8();
}

// The reader leaves the wand on the last picture of a file. An optimised animation's
// later frames hold only the changed pixels and an icon holds one picture per size, so
// work on the largest picture read, the first of equals (an animation's first frame).
void selectMainPicture(MagickWand* wand, size_t firstRead)
{
    size_t best = firstRead;
    quint64 bestArea = 0;
    for (size_t index = firstRead; index < MagickGetNumberImages(wand); ++index) {
        MagickSetIteratorIndex(wand, ssize_t(index));
        const quint64 area = quint64(MagickGetImageWidth(wand)) * MagickGetImageHeight(wand);
        if (area > bestArea) {
            best = index;
            bestArea = area;
        }
    }
    MagickSetIteratorIndex(wand, ssize_t(best));
}

// A hidden name beside the output that nothing else uses; same suffix, same format.
QString unusedPartPath(const QString& outputPath)
{
    const QFileInfo output(outputPath);
    QString candidate;
    do {
        candidate = output.absolutePath() + QStringLiteral("/.vextora-part-")
            + QString::number(QRandomGenerator::global()->generate(), 16) + QLatin1Char('.')
            + output.suffix();
    } while (QFileInfo::exists(candidate));
    return candidate;
}

// Each name the lister hands out. The lister allocates every name and the array that
// holds them; all are released afterwards.
template <typename List, typename Remove>
void removeEachListed(MagickWand* wand, List list, Remove remove)
{
    size_t count = 0;
    char** names = list(wand, "*", &count);
    if (!names)
        return;
    for (size_t i = 0; i < count; ++i) {
        remove(wand, names[i]);
        MagickRelinquishMemory(names[i]);
    }
    MagickRelinquishMemory(names);
}

// Leaves the current picture as the wand's only one; its pixels are shared, not copied.
bool keepCurrentPictureAlone(MagickWand* wand)
{
    if (MagickGetNumberImages(wand) <= 1)
        return true;
    MagickWand* current = MagickGetImage(wand);
    if (!current)
        return false;
    ClearMagickWand(wand);
    const bool added = MagickAddImage(wand, current) != MagickFalse;
    DestroyMagickWand(current);
    return added;
}

// Everything the source said about itself beyond its pixels: colour profiles, Exif and
// comments, and what its reader noted for the writer (a PNG's original bit depth, a
// JPEG's sampling factors).
void dropSourceDescriptions(MagickWand* wand)
{
    MagickProfileImage(wand, "*", nullptr, 0);
    removeEachListed(wand, MagickGetImageProperties, MagickDeleteImageProperty);
    removeEachListed(wand, MagickGetImageArtifacts, MagickDeleteImageArtifact);
}

// The settings a picture made from nothing starts with, which is what the round trip
// through a QImage leaves: no compression, interlacing or orientation of the source, the
// default resolution and gamma, a transparent background, one frame without delay.
bool adoptNewPictureSettings(MagickWand* wand)
{
    MagickWand* fresh = NewMagickWand();
    PixelWand* background = NewPixelWand();
    bool adopted = fresh && background && PixelSetColor(background, "none") != MagickFalse
        && MagickNewImage(fresh, 1, 1, background) != MagickFalse;
    if (adopted) {
        double xResolution = 0.0;
        double yResolution = 0.0;
        MagickGetImageResolution(fresh, &xResolution, &yResolution);
        size_t pageWidth = 0;
        size_t pageHeight = 0;
        ssize_t pageX = 0;
        ssize_t pageY = 0;
        MagickGetImagePage(fresh, &pageWidth, &pageHeight, &pageX, &pageY);
        adopted = MagickSetImageCompression(wand, MagickGetImageCompression(fresh)) != MagickFalse
            && MagickSetImageInterlaceScheme(wand, MagickGetImageInterlaceScheme(fresh))
                != MagickFalse
            && MagickSetImageOrientation(wand, MagickGetImageOrientation(fresh)) != MagickFalse
            && MagickSetImageResolution(wand, xResolution, yResolution) != MagickFalse
            && MagickSetImageUnits(wand, MagickGetImageUnits(fresh)) != MagickFalse
            && MagickSetImageGamma(wand, MagickGetImageGamma(fresh)) != MagickFalse
            && MagickSetImageRenderingIntent(wand, MagickGetImageRenderingIntent(fresh))
                != MagickFalse
            && MagickSetImagePage(wand, pageWidth, pageHeight, pageX, pageY) != MagickFalse
            && MagickSetImageBackgroundColor(wand, background) != MagickFalse
            && MagickSetImageDelay(wand, MagickGetImageDelay(fresh)) != MagickFalse
            && MagickSetImageIterations(wand, MagickGetImageIterations(fresh)) != MagickFalse
            && MagickSetImageDispose(wand, MagickGetImageDispose(fresh)) != MagickFalse;
    }
    if (background)
        DestroyPixelWand(background);
    if (fresh)
        DestroyMagickWand(fresh);
    return adopted;
}

}  // namespace

ImageConverter::ImageConverter() = default;

ImageConverter::~ImageConverter()
{
    releaseWand();
}

void ImageConverter::initializeLibrary()
{
#ifdef Q_OS_WIN
    // The coder modules are shipped beside the program on Windows. Elsewhere the
    // library knows its own coder folder and this variable would hide it.
    qputenv("MAGICK_CODER_MODULE_PATH", QCoreApplication::applicationDirPath().toUtf8());
#endif
    MagickWandGenesis();
    // After genesis: version 6 resets the limits from its policy while starting.
    MagickSetResourceLimit(MemoryResource, MagickSizeType(MemoryLimitBytes));
    MagickSetResourceLimit(MapResource, MagickSizeType(MapLimitBytes));
    MagickSetResourceLimit(DiskResource, MagickSizeType(DiskLimitBytes));
}

void ImageConverter::terminateLibrary()
{
    MagickWandTerminus();
}

QStringList ImageConverter::supportedOutputFormats()
{
    return {QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
            QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("gif"),
            QStringLiteral("webp"), QStringLiteral("avif"), QStringLiteral("ico"),
            QStringLiteral("svg")};
}

QStringList ImageConverter::supportedInputFormats()
{
    return {QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
            QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("gif"),
            QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("avif"),
            QStringLiteral("ico"),  QStringLiteral("svg")};
}

bool ImageConverter::isSupportedInputFormat(const QString& suffix)
{
    return supportedInputFormats().contains(suffix.toLower());
}

bool ImageConverter::canWriteFormat(const QString& format)
{
    static QMutex mutex;
    static QHash<QString, bool> known;
    const QString suffix = format.toLower();
    QMutexLocker locker(&mutex);
    const auto found = known.constFind(suffix);
    if (found != known.constEnd())
        return *found;

    bool written = false;
    QTemporaryDir folder;
    if (folder.isValid()) {
        QImage picture(2, 2, QImage::Format_RGBA8888);
        picture.fill(QColor(200, 40, 90));
        ImageConverter converter;
        const QString probe = folder.filePath(QStringLiteral("probe.") + suffix);
        written = converter.initialize() && converter.setImage(picture)
            && converter.saveImage(probe) && QFileInfo(probe).size() > 0;
    }
    known.insert(suffix, written);
    return written;
}

bool ImageConverter::initialize()
{
    if (m_wand)
        return true;
    try {
        m_wand = NewMagickWand();
        if (!m_wand) {
            m_lastError = kCannotCreateWand;
            return false;
        }
        return true;
    } catch (...) {
        m_lastError = QStringLiteral("初始化ImageMagick时发生未知错误");
        return false;
    }
}

void ImageConverter::releaseWand()
{
    if (m_wand) {
        DestroyMagickWand(m_wand);
        m_wand = nullptr;
    }
    m_scaled = false;
}

void ImageConverter::setQuality(int quality)
{
    m_quality = std::max(0, std::min(100, quality));
}

void ImageConverter::setScale(double scale)
{
    m_scale = usableScale(scale);
}

double ImageConverter::usableScale(double scale)
{
    constexpr double SmallestScale = 0.1;
    if (std::isnan(scale))
        return SmallestScale;
    return std::clamp(scale, SmallestScale, 1.0);
}

void ImageConverter::setShrinkOnLoad(bool enabled)
{
    m_shrinkOnLoad = enabled;
}

void ImageConverter::setDirectPngDecode(bool enabled)
{
    m_directPng = enabled;
}

QString ImageConverter::lastError() const
{
    return m_lastError;
}

bool ImageConverter::loadImage(const QString& filePath)
{
    if (!m_wand) {
        m_lastError = kNoWand;
        return false;
    }
    m_scaled = false;
    try {
        const size_t imagesBefore = MagickGetNumberImages(m_wand);
        // Sniffed once for both steps: the size hint and the read each depend on it.
        const bool svg = SvgSanitizer::isSvgFile(filePath);
        const bool shrunkSideways = askForShrunkDecode(filePath, svg);
        const bool read = readFile(filePath, svg);
        // The size hint was for this one file.
        MagickDeleteOption(m_wand, "jpeg:size");
        if (!read)
            return false;
        // Some readers hand back an empty or partial picture together with an error
        // (a file that is not what its suffix says): that is a failed read, not a picture.
        if (MagickGetExceptionType(m_wand) >= ErrorException) {
            setErrorFromWand(m_wand, kStepRead);
            return false;
        }
        std::string pictureError;
        if (MagickCompat::pictureException(m_wand, &pictureError) >= ErrorException) {
            m_lastError = kStepRead + kFailed + QString::fromStdString(pictureError);
            return false;
        }
        // Warnings of a usable read (a truncated JPEG) must not stand in for a later failure.
        MagickClearException(m_wand);
        selectMainPicture(m_wand, imagesBefore);
        // A picture that cannot be turned upright is still usable as stored.
        if (MagickAutoOrientImage(m_wand) == MagickFalse)
            setErrorFromWand(m_wand, kStepAutoOrient);
        else if (shrunkSideways)
            m_fullSize.transpose();
        return true;
    } catch (...) {
        m_lastError = QStringLiteral("加载图片时发生未知错误");
        return false;
    }
}

// Only regular files are opened: a FIFO would block the thread for ever, a device might
// never end. An SVG, which the library finds by its content under any name, is read from
// its self-contained copy, so nothing it names outside itself is loaded.
bool ImageConverter::readFile(const QString& filePath, bool svg)
{
    if (isSpecialFile(filePath)) {
        m_lastError = kStepRead + kFailed + QStringLiteral("不是普通文件");
        return false;
    }
    if (svg) {
        QString reason;
        const QByteArray document = SvgSanitizer::selfContainedDocument(filePath, &reason);
        if (document.isEmpty()) {
            m_lastError = kStepRead + kFailed + reason;
            return false;
        }
        MagickSetFormat(m_wand, "SVG");
        if (MagickReadImageBlob(m_wand, document.constData(), size_t(document.size()))
            == MagickFalse) {
            setErrorFromWand(m_wand, kStepRead);
            return false;
        }
        return true;
    }
    if (m_directPng && PngDirectReader::read(m_wand, filePath))
        return true;
    if (MagickReadImage(m_wand, filePath.toUtf8().constData()) == MagickFalse) {
        setErrorFromWand(m_wand, kStepRead);
        return false;
    }
    return true;
}

// The decoder is asked only when the file is a single JPEG; every other reader ignores the
// hint, and the full size is remembered so that saveImage() writes the same size as ever.
// True when the picture asked for is stored on its side, so its full size turns with it.
bool ImageConverter::askForShrunkDecode(const QString& filePath, bool svg)
{
    m_fullSize = QSize();
    if (!m_shrinkOnLoad || !(m_scale < 1.0))
        return false;
    // The probe opens the file itself: never a FIFO or device, never an SVG's outside references.
    if (svg || !QFileInfo(filePath).isFile())
        return false;
    MagickWand* probe = NewMagickWand();
    if (!probe)
        return false;
    bool shrunkSideways = false;
    if (MagickPingImage(probe, filePath.toUtf8().constData()) != MagickFalse
        && MagickGetNumberImages(probe) == 1) {
        char* format = MagickGetImageFormat(probe);
        const bool jpeg = format && qstrcmp(format, "JPEG") == 0;
        if (format)
            MagickRelinquishMemory(format);
        const QSize stored(int(MagickGetImageWidth(probe)), int(MagickGetImageHeight(probe)));
        const bool sidesSwapped = MagickGetImageOrientation(probe) >= LeftTopOrientation;
        const int factor = jpeg ? JpegShrinkOnLoad::factorFor(stored, sidesSwapped, m_scale) : 1;
        if (factor > 1
            && MagickSetOption(m_wand, "jpeg:size",
                               JpegShrinkOnLoad::sizeHint(stored, factor).constData())
                != MagickFalse) {
            m_fullSize = stored;
            shrunkSideways = sidesSwapped;
        }
    }
    DestroyMagickWand(probe);
    return shrunkSideways;
}

QImage ImageConverter::toQImage()
{
    return wandToQImage(m_wand);
}

QImage ImageConverter::wandToQImage(MagickWand* wand)
{
    if (!wand) {
        m_lastError = kNullWand;
        return QImage();
    }
    try {
        const size_t width = MagickGetImageWidth(wand);
        const size_t height = MagickGetImageHeight(wand);
        if (width == 0 || height == 0) {
            setErrorFromWand(wand, kStepExport);
            return QImage();
        }
        // CMYK and other colour models would come out with their channels read as
        // red, green and blue (red turns cyan): bring them to sRGB first.
        if (MagickCompat::needsSrgbTransform(MagickGetImageColorspace(wand))
            && MagickTransformImageColorspace(wand, sRGBColorspace) == MagickFalse) {
            setErrorFromWand(wand, kStepColorspace);
            return QImage();
        }
        if (MagickCompat::defineOpaqueAlpha(wand) == MagickFalse) {
            setErrorFromWand(wand, kStepExport);
            return QImage();
        }
        QImage image(int(width), int(height), QImage::Format_RGBA8888);
        if (image.isNull() || size_t(image.width()) != width) {
            m_lastError = kStepExport + kFailed + QStringLiteral("无法分配图像内存");
            return QImage();
        }
        if (MagickExportImagePixels(wand, 0, 0, width, height, kPixelMap, CharPixel, image.bits())
            == MagickFalse) {
            setErrorFromWand(wand, kStepExport);
            return QImage();
        }
        return image;
    } catch (...) {
        m_lastError = QStringLiteral("转换MagickWand到QImage时发生未知错误");
        return QImage();
    }
}

bool ImageConverter::dropToPixels()
{
    if (!m_wand) {
        m_lastError = kNoWand;
        return false;
    }
    try {
        if (!keepCurrentPictureAlone(m_wand)) {
            setErrorFromWand(m_wand, kStepDropDetails);
            return false;
        }
        // Samples finer than 8 bits, as read or as a colour transform leaves them, take
        // the values the export rounds them to: only the round trip gives exactly those.
        if (MagickGetImageDepth(m_wand) > 8
            || MagickCompat::needsSrgbTransform(MagickGetImageColorspace(m_wand)))
            return setImage(toQImage());
        if (MagickCompat::defineOpaqueAlpha(m_wand) == MagickFalse) {
            setErrorFromWand(m_wand, kStepDropDetails);
            return false;
        }
        // Gray pictures hold their gray in all three colour channels: naming them sRGB
        // is all the round trip does to them.
        if (MagickSetImageColorspace(m_wand, sRGBColorspace) == MagickFalse
            || MagickCompat::makeDirectClass(m_wand) == MagickFalse
            || MagickSetImageDepth(m_wand, 8) == MagickFalse
            || MagickSetImageType(m_wand, UndefinedType) == MagickFalse) {
            setErrorFromWand(m_wand, kStepDropDetails);
            return false;
        }
        dropSourceDescriptions(m_wand);
        if (!adoptNewPictureSettings(m_wand)) {
            setErrorFromWand(m_wand, kStepDropDetails);
            return false;
        }
        return true;
    } catch (...) {
        m_lastError = QStringLiteral("设置加载的图片时发生未知错误");
        return false;
    }
}

bool ImageConverter::writesSamePixelsWithoutRoundTrip(const QString& format)
{
    // AVIF is left out: its files do not even decode to the same pixels twice, so there
    // is nothing to show that both ways agree.
    static const QStringList same = {"png", "jpg",  "jpeg", "bmp", "tiff",
                                     "gif", "webp", "ico",  "svg"};
    return same.contains(format.toLower());
}

bool ImageConverter::setImage(const QImage& image)
{
    if (!m_wand) {
        m_lastError = kNoWand;
        return false;
    }
    if (image.isNull()) {
        m_lastError = kNullImage;
        return false;
    }
    m_scaled = false;
    try {
        const QImage rgba = packedRgba(image);
        ClearMagickWand(m_wand);
        return fillWandFromImage(m_wand, rgba);
    } catch (...) {
        m_lastError = QStringLiteral("设置加载的图片时发生未知错误");
        return false;
    }
}

MagickWand* ImageConverter::qImageToWand(const QImage& image)
{
    if (image.isNull()) {
        m_lastError = kNullImage;
        return nullptr;
    }
    MagickWand* wand = nullptr;
    try {
        const QImage rgba = packedRgba(image);
        wand = NewMagickWand();
        if (!wand) {
            m_lastError = kCannotCreateWand;
            return nullptr;
        }
        if (!fillWandFromImage(wand, rgba)) {
            DestroyMagickWand(wand);
            return nullptr;
        }
        return wand;
    } catch (...) {
        if (wand)
            DestroyMagickWand(wand);
        m_lastError = QStringLiteral("转换QImage到MagickWand时发生未知错误");
        return nullptr;
    }
}

bool ImageConverter::fillWandFromImage(MagickWand* wand, const QImage& rgba)
{
    PixelWand* background = NewPixelWand();
    if (!background) {
        m_lastError = kCannotCreatePixelWand;
        return false;
    }
    PixelSetColor(background, "none");
    const size_t width = size_t(rgba.width());
    const size_t height = size_t(rgba.height());
    const bool created = MagickNewImage(wand, width, height, background) != MagickFalse;
    DestroyPixelWand(background);
    if (!created) {
        setErrorFromWand(wand, kStepNewImage);
        return false;
    }
    if (MagickImportImagePixels(wand, 0, 0, width, height, kPixelMap, CharPixel, rgba.constBits())
        == MagickFalse) {
        setErrorFromWand(wand, kStepImport);
        return false;
    }
    return true;
}

bool ImageConverter::resizeToScale()
{
    if (!m_wand) {
        m_lastError = kNoWand;
        return false;
    }
    try {
        // The resize keeps per-thread buffers sized by the thread limit.
        const MagickThreadShare::SizedOperation sized;
        return resizeByScale();
    } catch (...) {
        m_lastError = QStringLiteral("缩放图片时发生未知错误");
        return false;
    }
}

bool ImageConverter::saveImage(const QString& outputPath)
{
    if (!m_wand) {
        m_lastError = kNoWand;
        return false;
    }
    // The output is written beside and moved into place, which would replace a FIFO or a
    // device (through a link too) with a regular file; written into, a FIFO would wait for
    // a reader for ever. Such an output is left as it is.
    if (isSpecialFile(outputPath)) {
        m_lastError = kStepWrite + kFailed + QStringLiteral("输出位置不是普通文件");
        return false;
    }
    try {
        // The resize keeps per-thread buffers sized by the thread limit; so may a writer.
        const MagickThreadShare::SizedOperation sized;
        if (!resizeByScale())
            return false;
        const QByteArray format = QFileInfo(outputPath).suffix().toLower().toUtf8();
        if (MagickSetImageFormat(m_wand, format.constData()) == MagickFalse) {
            setErrorFromWand(m_wand, kStepFormat);
            return false;
        }
        if (MagickSetImageCompressionQuality(m_wand, size_t(m_quality)) == MagickFalse) {
            setErrorFromWand(m_wand, kStepQuality);
            return false;
        }
        return writeReplacing(outputPath);
    } catch (...) {
        m_lastError = QStringLiteral("保存图片时发生未知错误");
        return false;
    }
}

// Written beside the output under a passing name and moved into place only when whole,
// over an earlier output in one step: a failed write (an icon larger than the format
// allows, a full disk) or a failed move leaves neither an empty or broken file nor a
// damaged or missing earlier output behind.
bool ImageConverter::writeReplacing(const QString& outputPath)
{
    const QString partPath = unusedPartPath(outputPath);
    if (MagickWriteImage(m_wand, literalOutputName(partPath).constData()) == MagickFalse) {
        setErrorFromWand(m_wand, kStepWrite);
        QFile::remove(partPath);
        // The reason names the file the user asked for, not the passing one.
        m_lastError.replace(partPath, outputPath);
        return false;
    }
    // A writer that hands the work to a missing helper program reports success all the same.
    if (!QFileInfo::exists(partPath)) {
        m_lastError = kStepWrite + kFailed
            + QStringLiteral("图像库没有写出 %1 文件")
                  .arg(QFileInfo(outputPath).suffix().toUpper());
        return false;
    }
    QString error;
    if (!replaceFile(partPath, outputPath, &error)) {
        m_lastError = kStepWrite + kFailed + error;
        QFile::remove(partPath);
        return false;
    }
    return true;
}

bool ImageConverter::resizeByScale()
{
    // The scale applies to the picture as loaded or set, once.
    if (m_scaled)
        return true;
    const QSize current(int(MagickGetImageWidth(m_wand)), int(MagickGetImageHeight(m_wand)));
    const QSize target =
        JpegShrinkOnLoad::scaledTarget(m_fullSize.isValid() ? m_fullSize : current, m_scale);
    // Too small to scale: the picture is written at its own size.
    if (target.isEmpty() || target == current)
        return true;
    if (MagickCompat::resizeImage(m_wand, size_t(target.width()), size_t(target.height()),
                                  LanczosFilter)
        == MagickFalse) {
        setErrorFromWand(m_wand, kStepResize);
        return false;
    }
    m_scaled = true;
    return true;
}

void ImageConverter::setErrorFromWand(MagickWand* wand, const QString& step)
{
    if (!wand) {
        m_lastError = step + kFailed + QStringLiteral("未知错误");
        return;
    }
    ExceptionType severity = UndefinedException;
    char* description = MagickGetException(wand, &severity);
    // Some readers (PNG in version 6) fail without a word: say so rather than nothing.
    const QString text = description ? QString::fromUtf8(description) : QString();
    if (description)
        MagickRelinquishMemory(description);
    m_lastError = step + kFailed + (text.isEmpty() ? QStringLiteral("无法获取错误信息") : text);
    // Each failure reports its own cause, not one left over from an earlier step.
    MagickClearException(wand);
}
