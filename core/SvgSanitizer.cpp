#include "core/SvgSanitizer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Far beyond any drawing a user converts; a larger "SVG" is refused rather than held in memory.
constexpr qint64 LargestDocumentBytes = 64 * 1024 * 1024;

// What either renderer would take for SVG: ImageMagick looks for "svg" or "?xml" after the
// first byte, Qt for markup near the start or a gzip stream (compressed SVG). Any text that
// opens with markup is taken for SVG here, so both meet only self-contained documents.
bool startsLikeSvg(const QByteArray& head)
{
    const QByteArray afterFirst = head.mid(1, 4).toLower();
    if (afterFirst.startsWith("svg") || afterFirst.startsWith("?xml")
        || head.startsWith("\x1f\x8b"))
        return true;
    QByteArray text = head;
    if (text.startsWith("\xef\xbb\xbf"))
        text.remove(0, 3);
    return text.trimmed().startsWith('<');
}

// The pictures a data: URI may carry: raster formats only, told by their own signature, so
// no nested document can bring its own references back in.
bool isRasterPicture(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG") || bytes.startsWith("\xff\xd8\xff")
        || bytes.startsWith("GIF8") || bytes.startsWith("BM")
        || (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
}

bool isSafeDataUri(const QString& value)
{
    if (!value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return false;
    const int comma = value.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QString header = value.mid(5, comma - 5);
    const QByteArray payload = value.mid(comma + 1).toLatin1();
    const QByteArray bytes = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
        ? QByteArray::fromBase64(payload.simplified().replace(' ', ""))
        : QByteArray::fromPercentEncoding(payload);
    return isRasterPicture(bytes);
}

bool isLocalReference(const QString& value)
{
    const QString target = value.trimmed();
    return target.startsWith(QLatin1Char('#')) || isSafeDataUri(target);
}

// Every url(...) in a value, quoted or not, points into the document itself.
bool urlsStayInside(const QString& value)
{
    static const QRegularExpression url(QStringLiteral("url\\s*\\(\\s*['\"]?([^'\")]*)"),
                                        QRegularExpression::CaseInsensitiveOption);
    auto matches = url.globalMatch(value);
    while (matches.hasNext()) {
        if (!isLocalReference(matches.next().captured(1)))
            return false;
    }
    return true;
}

// Names are read as written (prefix included): renderers look links up as "xlink:href".
bool keepsAttribute(const QXmlStreamAttribute& attribute)
{
    const QString name = attribute.qualifiedName().toString().toLower();
    const QString value = attribute.value().toString();
    if (name == QLatin1String("href") || name.endsWith(QLatin1String(":href")))
        return isLocalReference(value);
    return urlsStayInside(value);
}

bool keepsStyleText(const QString& text)
{
    return !text.contains(QLatin1String("@import"), Qt::CaseInsensitive) && urlsStayInside(text);
}

}  // namespace

bool SvgSanitizer::isSvgFile(const QString& filePath)
{
    if (QFileInfo(filePath).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0)
        return true;
    QFile file(filePath);
    return QFileInfo(filePath).isFile() && file.open(QIODevice::ReadOnly)
        && startsLikeSvg(file.read(64));
}

QByteArray SvgSanitizer::selfContainedDocument(const QString& filePath, QString* error)
{
    const QFileInfo info(filePath);
    if (!info.isFile()) {
        *error = QStringLiteral("不是普通文件");
        return QByteArray();
    }
    if (info.size() > LargestDocumentBytes) {
        *error = QStringLiteral("SVG 文件过大");
        return QByteArray();
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return QByteArray();
    }
    return selfContained(file.readAll(), error);
}

QByteArray SvgSanitizer::selfContained(const QByteArray& document, QString* error)
{
    QXmlStreamReader reader(document);
    // Prefixes and namespace declarations pass through unchanged, as plain names.
    reader.setNamespaceProcessing(false);
    QByteArray result;
    QXmlStreamWriter writer(&result);
    writer.writeStartDocument();
    int styleDepth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (keepsAttribute(attribute))
                    writer.writeAttribute(attribute.qualifiedName().toString(),
                                          attribute.value().toString());
            }
            if (reader.name().endsWith(QLatin1String("style")) || styleDepth > 0)
                ++styleDepth;
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            if (styleDepth > 0)
                --styleDepth;
            break;
        case QXmlStreamReader::Characters:
            if (styleDepth == 0 || keepsStyleText(reader.text().toString()))
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            // The document type (entities), entity references, processing instructions and
            // comments carry nothing a picture needs.
            break;
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("SVG 文件无法解析：%1").arg(reader.errorString());
        return QByteArray();
    }
    writer.writeEndDocument();
    return result;
}

bool SvgSanitizer::prepareReader(const QString& filePath, QBuffer& document, QImageReader& reader)
{
    if (!isSvgFile(filePath)) {
        reader.setFileName(filePath);
        return true;
    }
    QString reason;
    document.setData(selfContainedDocument(filePath, &reason));
    if (document.data().isEmpty())
        return false;
    reader.setDevice(&document);
    reader.setFormat("svg");
    return true;
}
