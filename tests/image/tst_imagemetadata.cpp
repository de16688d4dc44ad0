// PNG chunk and JPEG segment routines on files that ImageMagick writes, checked by
// decoding the rebuilt files again with ImageMagick and Qt.
#include "image/ImageMetadata.h"

#include "MagickPicture.h"
#include "TestMain.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// The eight bytes every PNG file starts with; chunk searches below begin after them.
const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
// An XMP packet whose dc:format element the PNG test later looks for in the text Qt reads back,
// which shows the packet moved from a JPEG segment into a PNG chunk intact.
const QByteArray kXmpPacket(
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
    "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>image/jpeg"
    "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>");

// Four bytes, most significant first, as PNG chunk lengths and ICC header fields are stored; 144
// becomes 00 00 00 90.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A display profile: the 128-byte header, one tag (the white point) and filler up
// to the size asked, as large profiles carry tables.
QByteArray iccProfile(int size)
{
    // Fields sit at fixed header offsets: the total size at 0, others at 8, 12, 16, 20, 36 and 68;
    // the tag count at 128 is followed by one table entry of signature, offset 144 and length 20,
    // so the tag data starts right after the twelve-byte entry.
    QByteArray profile(size, '\0');
    profile.replace(0, 4, bigEndian32(quint32(size)));
    profile.replace(8, 4, QByteArray("\x02\x10\0\0", 4));
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "RGB ");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    // The same twelve bytes fill the header field at 68 and the XYZ data of the white point tag.
    const QByteArray d50("\0\0\xf6\xd6\0\x01\0\0\0\0\xd3\x2d", 12);
    profile.replace(68, 12, d50);
    profile.replace(128, 4, bigEndian32(1));
    profile.replace(132, 12, "wtpt" + bigEndian32(144) + bigEndian32(20));
    profile.replace(144, 20, "XYZ " + QByteArray(4, '\0') + d50);
    // Filler varies with position, so a copy that loses, repeats or reorders a piece no longer
    // compares equal; byte 164 is 1298716 % 251 = 42.
    for (int i = 164; i < size; ++i)
        profile[i] = char((i * 7919) % 251);
    return profile;
}

// Small enough for one JPEG segment, whose 16-bit length field caps a segment at 65535 bytes;
// kLargeProfile is not.
const int kSmallProfile = 4096;
// Too large for one JPEG segment: stored split over two.
const int kLargeProfile = 70000;

// The whole first chunk of a type in a PNG file, found by its type letters.
QByteArray firstChunk(const QByteArray& png, const QByteArray& type)
{
    // The search matches the four letters anywhere past the signature, so it can also stop inside
    // another chunk's data if they occur there; not found gives -1, which the check turns into an
    // empty result.
    const int typeAt = png.indexOf(type, 8);
    if (typeAt < 4)
        return QByteArray();
    // The length sits in the four bytes before the type; the twelve added cover length, type and
    // CRC, so IHDR with 13 data bytes yields 25. A length running past the end makes mid return
    // only the bytes that remain.
    const quint32 length = qFromBigEndian<quint32>(png.constData() + typeAt - 4);
    return png.mid(typeAt - 4, qsizetype(length) + 12);
}

QByteArray textChunk(const QByteArray& keyword, const QByteArray& text)
{
    // A tEXt body is the keyword, one zero byte, then the text.
    return makePngChunk("tEXt", keyword + '\0' + text);
}

// The PNG bytes of a real picture with only the given chunks between header and data.
QByteArray pngWithChunks(const QByteArray& realPng, const QByteArray& chunks)
{
    // Chunks copied from the real file keep their own checksums; PLTE is empty when the file has
    // none, only the first IDAT is copied, and a fresh IEND ends the file.
    return kSignature + firstChunk(realPng, "IHDR") + chunks + firstChunk(realPng, "PLTE")
        + firstChunk(realPng, "IDAT") + makePngChunk("IEND", QByteArray());
}

QByteArray jpegSegment(uchar marker, const QByteArray& payload)
{
    // Marker byte 0xFF, then the marker, then a big-endian length counting its own two bytes but
    // not the marker: "MAKER" gives 5 + 2 = 7.
    QByteArray segment(4, '\0');
    segment[0] = char(0xFF);
    segment[1] = char(marker);
    qToBigEndian(quint16(payload.size() + 2), segment.data() + 2);
    return segment + payload;
}

}  // namespace

// Slots share one temporary directory, and some read files an earlier slot wrote, such as
// plain.jpg, so they rely on running in declaration order.
class TestImageMetadata : public QObject
{
    Q_OBJECT

private:
    // Holds every file the slots write and is removed with the test object.
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QByteArray magickFile(const QString& name, const char* colour, int width = 16, int height = 16)
    {
        MagickPicture picture;
        picture.addFrame(width, height, colour);
        // Empty bytes when the write fails; the file stays on disk under its name for later slots.
        return picture.write(path(name)) ? fixtures::readBytes(path(name)) : QByteArray();
    }

    // A JPEG carrying Exif (orientation 3), XMP and an ICC profile, as a camera or
    // an editor leaves them.
    QString jpegWithMetadata(const QString& name, int profileSize = kSmallProfile)
    {
        MagickPicture picture;
        picture.addFrame(16, 16, "red")
            .withExifOrientation(BottomRightOrientation)
            .withProfile("xmp", kXmpPacket)
            .withProfile("icc", iccProfile(profileSize));
        // An empty path when the write fails, which callers check or which leaves the readers'
        // maps empty.
        return picture.write(path(name)) ? path(name) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The library must be started before any MagickPicture is made; cleanupTestCase ends it
        // after all slots.
        MagickWandGenesis();
    }

    void cleanupTestCase() { MagickWandTerminus(); }

    void checksumAndChunks()
    {
        // The CRC of nothing is zero; over the four type letters alone it equals the checksum that
        // ends every empty IEND chunk.
        QCOMPARE(pngCrc32(QByteArray()), quint32(0));
        QCOMPARE(pngCrc32("IEND"), quint32(0xAE426082));
        QCOMPARE(makePngChunk("IEND", QByteArray()),
                 QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12));
        // The header chunk of a real file carries the same checksum.
        const QByteArray header = firstChunk(magickFile("crc.png", "red"), "IHDR");
        QCOMPARE(header.size(), 25);
        // mid(8, 13) skips length and type to take IHDR's 13 data bytes; rebuilding from them must
        // reproduce length, type and CRC exactly.
        QCOMPARE(makePngChunk("IHDR", header.mid(8, 13)), header);
    }

    void pngReaderCollectsMetadataInFileOrder()
    {
        const QByteArray real = magickFile("plain.png", "red");
        const QByteArray gamma = makePngChunk("gAMA", bigEndian32(45455));
        const QByteArray title = textChunk("Title", "Sunset");
        const QByteArray author = textChunk("Author", "Lin");
        const QString file = path("ancillary.png");
        QVERIFY(fixtures::writeBytes(file, pngWithChunks(real, gamma + title + author)));
        // Qt must still decode the hand-built file, so the extra chunks are well-formed.
        QVERIFY(!QImage(file).isNull());

        const ImageMetadataMap map = readPngMetadataChunks(file);
        // Only ancillary chunks are collected, keyed by type; the two tEXt chunks share one key
        // and keep their file order, title before author.
        QCOMPARE(map.keys(), QList<QByteArray>({"gAMA", "tEXt"}));
        QCOMPARE(map.value("gAMA"), QList<QByteArray>({gamma}));
        QCOMPARE(map.value("tEXt"), QList<QByteArray>({title, author}));
    }

    void readersStopAtDamageAndForeignFiles()
    {
        const QByteArray real = magickFile("plain2.png", "red");
        const QByteArray title = textChunk("Title", "Sunset");
        QByteArray damaged = kSignature + firstChunk(real, "IHDR") + title;
        // The length claims 1000 bytes but only five follow: the reader keeps the complete title
        // before it and drops the cut chunk.
        damaged += bigEndian32(1000) + "tEXt" + QByteArray("short");
        QVERIFY(fixtures::writeBytes(path("damaged.png"), damaged));
        QCOMPARE(readPngMetadataChunks(path("damaged.png")).value("tEXt"),
                 QList<QByteArray>({title}));

        const QString jpeg = jpegWithMetadata("foreign.jpg");
        // Reading the wrong format or a missing file gives an empty map rather than an error.
        QVERIFY(readPngMetadataChunks(jpeg).isEmpty());
        QVERIFY(readJpegMetadataSegments(path("plain2.png")).isEmpty());
        QVERIFY(readPngMetadataChunks(path("missing.png")).isEmpty());
        QVERIFY(readJpegMetadataSegments(path("missing.jpg")).isEmpty());
    }

    void jpegReaderCollectsApplicationSegments()
    {
        const QString file = jpegWithMetadata("camera.jpg");
        QVERIFY(!file.isEmpty());
        const ImageMetadataMap map = readJpegMetadataSegments(file);
        // QMap sorts its keys; JFIF comes from the APP0 segment ImageMagick writes, and with the
        // small profile each kind fills one segment, as the loop checks.
        QCOMPARE(map.keys(), QList<QByteArray>({"EXIF", "ICCP", "JFIF", "XMP"}));
        for (const QByteArray& key : map.keys())
            QCOMPARE(map.value(key).size(), 1);
        // Values hold whole segments: two marker bytes, two length bytes, then the Exif identifier
        // at offset 4.
        QVERIFY(map.value("EXIF").first().startsWith("\xff\xe1"));
        QCOMPARE(map.value("EXIF").first().mid(4, 6), QByteArray("Exif\0\0", 6));
        QVERIFY(map.value("XMP").first().contains(kXmpPacket));
        // The profile forms the tail of the ICCP segment, after its identifying header.
        QVERIFY(map.value("ICCP").first().endsWith(iccProfile(kSmallProfile)));
    }

    void jpegReaderSkipsForeignAppTwo()
    {
        const QByteArray plain = magickFile("plain.jpg", "red");
        // An APP2 that is not an ICC profile is dropped entirely, while an APP3 is kept under its
        // raw two marker bytes as key.
        const QByteArray vendor = jpegSegment(0xE2, "VENDOR-DATA");
        const QByteArray maker = jpegSegment(0xE3, "MAKER");
        QVERIFY(fixtures::writeBytes(path("vendor.jpg"),
                                     plain.left(2) + vendor + maker + plain.mid(2)));
        const ImageMetadataMap map = readJpegMetadataSegments(path("vendor.jpg"));
        QCOMPARE(map.keys(), QList<QByteArray>({"JFIF", QByteArray("\xff\xe3")}));
        QCOMPARE(map.value(QByteArray("\xff\xe3")), QList<QByteArray>({maker}));
    }

    void jpegRebuildPutsSavedSegmentsFirst()
    {
        const ImageMetadataMap saved = readJpegMetadataSegments(jpegWithMetadata("saved.jpg"));
        ImageMetadataMap exifOnly;
        exifOnly.insert("EXIF", saved.value("EXIF"));

        MagickPicture picture;
        QVERIFY(picture.addFrame(16, 16, "blue")
                    .withExifOrientation(LeftTopOrientation)
                    .write(path("target.jpg")));
        const QByteArray target = fixtures::readBytes(path("target.jpg"));
        // ImageMagick's JFIF APP0 follows SOI, so the first quantisation table marker FF DB must
        // lie past at least one segment.
        QVERIFY(target.mid(2, 2) == "\xff\xe0");
        const int tables = target.indexOf("\xff\xdb");
        QVERIFY(tables > 4);

        const QByteArray rebuilt = reinsertJpegMetadata(target, exifOnly);
        // Everything the target has between SOI and its first table, its JFIF included, gives way
        // to the saved segments, so the orientation read back is BottomRight from the saved Exif,
        // not LeftTop.
        QCOMPARE(rebuilt, target.left(2) + saved.value("EXIF").first() + target.mid(tables));
        QVERIFY(fixtures::writeBytes(path("rebuilt.jpg"), rebuilt));
        MagickPicture decoded;
        QVERIFY(decoded.read(path("rebuilt.jpg")));
        QCOMPARE(MagickGetImageOrientation(decoded.wand()), BottomRightOrientation);
        QVERIFY(isNear(decoded.pixel(8, 8), qRgb(0, 0, 255)));

        // With nothing saved the target comes back unchanged, its own segments included; input
        // that is not a JPEG comes back as given.
        QCOMPARE(reinsertJpegMetadata(target, ImageMetadataMap()), target);
        QCOMPARE(reinsertJpegMetadata("not a jpeg", saved), QByteArray("not a jpeg"));
    }

    // The Adobe segment tells a decoder how the samples are coded: taking another
    // file's would turn the colours.
    void jpegRebuildKeepsItsOwnColourCoding_data()
    {
        QTest::addColumn<int>("sourceModel");
        QTest::addColumn<int>("targetModel");
        // Each direction once, so coding taken from either colour model would show as a changed
        // colour.
        QTest::newRow("cmyk metadata into rgb") << int(CMYKColorspace) << int(sRGBColorspace);
        QTest::newRow("rgb metadata into cmyk") << int(sRGBColorspace) << int(CMYKColorspace);
    }

    void jpegRebuildKeepsItsOwnColourCoding()
    {
        QFETCH(int, sourceModel);
        QFETCH(int, targetModel);
        MagickPicture source;
        QVERIFY(source.addFrame(16, 16, "lime")
                    .toColourspace(ColorspaceType(sourceModel))
                    .withExifOrientation(TopLeftOrientation)
                    .write(path("coding-source.jpg")));
        MagickPicture target;
        QVERIFY(target.addFrame(16, 16, "red")
                    .toColourspace(ColorspaceType(targetModel))
                    .write(path("coding-target.jpg")));
        const ImageMetadataMap saved = readJpegMetadataSegments(path("coding-source.jpg"));
        // The source must at least yield Exif for the rebuild to carry over.
        QVERIFY(saved.contains("EXIF"));

        QVERIFY(fixtures::writeBytes(
            path("coding-out.jpg"),
            reinsertJpegMetadata(fixtures::readBytes(path("coding-target.jpg")), saved)));
        MagickPicture decoded;
        QVERIFY(decoded.read(path("coding-out.jpg")));
        QVERIFY(!decoded.profile("exif").isEmpty());
        // The target's red must survive whatever the source's segments say about colour coding.
        QVERIFY(isNear(decoded.pixel(8, 8), qRgb(255, 0, 0)));
    }

    void pngRebuildKeepsPaletteAndTransparency()
    {
        MagickPicture picture;
        // Two 8x8 frames joined give a 16x8 picture whose right half is transparent; PNG8 stores
        // it as a palette with a tRNS chunk.
        picture.addFrame(8, 8, "red").addFrame(8, 8, "none").joinSideBySide();
        QVERIFY(picture.write("PNG8:" + path("palette.png")));
        const QByteArray target = fixtures::readBytes(path("palette.png"));
        QVERIFY(!firstChunk(target, "PLTE").isEmpty());
        QVERIFY(!firstChunk(target, "tRNS").isEmpty());

        ImageMetadataMap saved;
        saved["gAMA"].append(makePngChunk("gAMA", bigEndian32(45455)));
        saved["tEXt"].append(textChunk("Title", "Sunset"));
        const QByteArray rebuilt = reinsertPngMetadata(target, saved);
        // The palette must remain in the rebuilt file.
        QVERIFY(!firstChunk(rebuilt, "PLTE").isEmpty());
        QVERIFY(fixtures::writeBytes(path("palette-out.png"), rebuilt));

        const QImage before(path("palette.png"));
        const QImage after(path("palette-out.png"));
        QVERIFY(!after.isNull());
        QCOMPARE(after.convertToFormat(QImage::Format_ARGB32),
                 before.convertToFormat(QImage::Format_ARGB32));
        // x = 12 lies in the transparent right half, so the transparency survived too.
        QCOMPARE(qAlpha(after.pixel(12, 4)), 0);
        const ImageMetadataMap written = readPngMetadataChunks(path("palette-out.png"));
        QCOMPARE(written.value("gAMA"), saved.value("gAMA"));
        // Only the first tEXt chunk is compared.
        QCOMPARE(written.value("tEXt").first(), saved.value("tEXt").first());
    }

    void jpegMetadataBecomesValidPngChunks()
    {
        const ImageMetadataMap saved =
            readJpegMetadataSegments(jpegWithMetadata("to-png.jpg", kLargeProfile));
        // 70000 bytes do not fit one segment, so the profile arrives as two ICCP values.
        QCOMPARE(saved.value("ICCP").size(), 2);
        const QByteArray target = magickFile("to-png-target.png", "blue");
        QVERIFY(
            fixtures::writeBytes(path("with-metadata.png"), reinsertPngMetadata(target, saved)));

        // Both decoders take the file without a complaint about any chunk.
        MagickPicture decoded;
        QVERIFY(decoded.read(path("with-metadata.png")));
        std::string complaint;
        QCOMPARE(MagickCompat::pictureException(decoded.wand(), &complaint), UndefinedException);
        // The two parts must be joined into one iCCP chunk that ImageMagick decodes to the whole
        // original profile.
        QCOMPARE(decoded.profile("icc"), iccProfile(kLargeProfile));
        QVERIFY(isNear(decoded.pixel(8, 8), qRgb(0, 0, 255)));
        // From here any libpng warning passed on through Qt fails the test.
        QTest::failOnWarning(QRegularExpression("libpng"));
        const QImage written(path("with-metadata.png"));
        QVERIFY(!written.isNull());
        // Qt reads the XMP packet back under the XML:com.adobe.xmp text key.
        QVERIFY(written.text("XML:com.adobe.xmp").startsWith("<?xpacket"));
        QVERIFY(written.text("XML:com.adobe.xmp").contains("<dc:format>image/jpeg</dc:format>"));

        const ImageMetadataMap chunks = readPngMetadataChunks(path("with-metadata.png"));
        QCOMPARE(chunks.value("iCCP").size(), 1);
        QCOMPARE(chunks.value("eXIf").size(), 1);
        const QByteArray exif = chunks.value("eXIf").first();
        // The eXIf data, without the chunk's 8 leading bytes and 4-byte CRC, equals the Exif body
        // minus its 6-byte identifier, which the PNG chunk does not carry.
        QCOMPARE(exif.mid(8, exif.size() - 12), fixtures::exifWithOrientation(3).mid(6));
    }

    void segmentsWithoutPngFormAreLeftOut()
    {
        // plain.jpg was written by jpegReaderSkipsForeignAppTwo, an earlier slot.
        ImageMetadataMap saved = readJpegMetadataSegments(path("plain.jpg"));
        QVERIFY(saved.contains("JFIF"));
        // Adobe, APP1 vendor data, APP3, an unknown prVW chunk and a tRNS chunk are added
        // alongside JFIF.
        saved["Adobe"].append(jpegSegment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0\x01", 12)));
        saved[QByteArray("\xff\xe1")].append(jpegSegment(0xE1, "vendor"));
        saved[QByteArray("\xff\xe3")].append(jpegSegment(0xE3, "maker"));
        saved["prVW"].append(makePngChunk("prVW", "preview"));
        saved["tRNS"].append(makePngChunk("tRNS", QByteArray(6, '\0')));

        const QByteArray target = pngWithChunks(magickFile("plain3.png", "red"), QByteArray());
        const QByteArray rebuilt = reinsertPngMetadata(target, saved);
        // None of them gets a PNG form here, so the output matches the target byte for byte.
        QCOMPARE(rebuilt, target);
        QVERIFY(fixtures::writeBytes(path("plain3-out.png"), rebuilt));
        QVERIFY(isNear(QImage(path("plain3-out.png")).pixel(4, 4), qRgb(255, 0, 0)));
    }

    void pngRebuildLeavesOtherInputAlone()
    {
        ImageMetadataMap saved;
        saved["tEXt"].append(textChunk("Title", "Sunset"));
        const QByteArray real = magickFile("plain4.png", "red");
        const QByteArray withoutData =
            kSignature + firstChunk(real, "IHDR") + makePngChunk("IEND", QByteArray());
        // Without image data the input is returned unchanged, as it is for an empty map and for a
        // JPEG.
        QCOMPARE(reinsertPngMetadata(withoutData, saved), withoutData);
        QCOMPARE(reinsertPngMetadata(real, ImageMetadataMap()), real);
        const QByteArray jpeg = fixtures::readBytes(path("plain.jpg"));
        QCOMPARE(reinsertPngMetadata(jpeg, saved), jpeg);
    }
};

VEXTORA_GUI_TEST_MAIN(TestImageMetadata)
#include "tst_imagemetadata.moc"
