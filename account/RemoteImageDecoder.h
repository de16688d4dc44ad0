#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a downloaded image body. Formats the framework's readers do not know (HEIC,
// HEIF, AVIF, WebP, by the URL's suffix), and TIFF by its signature, go through
// ImageMagick, which reads only from a file: the body is written to a temporary file named
// "img_preview_<ms>_<unique>.<suffix>" that is removed again on every path. A body the
// framework would read as SVG (svgz inflated first) is drawn only from its self-contained
// copy (SvgSanitizer), so no reference in it reaches a file of this computer.
class RemoteImageDecoder
{
public:
    // A null image when the body cannot be decoded.
    static QImage decode(const QByteArray& body, const QString& url);
    // The lower-case suffixes that may take the ImageMagick route.
    static bool isFallbackSuffix(const QString& lowerSuffix);

private:
    static QImage decodeSelfContainedSvg(const QByteArray& body);
    static QImage decodeThroughImageMagick(const QByteArray& body, const QString& lowerSuffix);
};
