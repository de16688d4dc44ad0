#pragma once
#include <QByteArray>
#include <QString>

class QBuffer;
class QImageReader;

// Makes SVG inputs self-contained before any renderer sees them. An SVG may name other files:
// an <image> of a local picture would be embedded in the output (and published by an upload),
// and one that names a FIFO would block the reading thread for ever. So every reference that
// leaves the document is dropped: links (href, xlink:href) other than fragments ("#id") and
// data: URIs of raster pictures, url(...) that is not a fragment, style sheets that import,
// processing instructions and the document type with its entities. What stays draws only
// from the document itself.
class SvgSanitizer
{
public:
    // Whether a renderer might take the file for SVG: by its name, or by its first bytes
    // (markup, or a gzip stream that Qt would read as compressed SVG), whatever the name says.
    static bool isSvgFile(const QString& filePath);

    // The file's self-contained document; empty, with the reason in *error, when it is no
    // regular file, too large or not well-formed XML.
    static QByteArray selfContainedDocument(const QString& filePath, QString* error);

    // The same for a document in memory.
    static QByteArray selfContained(const QByteArray& document, QString* error);

    // Points a Qt reader at the file, or at its self-contained copy (kept in `document`)
    // when it might be taken for SVG. False when that copy cannot be made.
    static bool prepareReader(const QString& filePath, QBuffer& document, QImageReader& reader);
};
