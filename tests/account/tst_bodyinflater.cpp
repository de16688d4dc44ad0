// Undoing the content coding of a downloaded body piece by piece: the picture comes back
// whole however the pieces fall, and a stream that does not end whole is a failure.

#include "CompressedBytes.h"
#include "TestMain.h"
#include "account/BodyInflater.h"

#include <QRandomGenerator>

namespace {

// Seeds the generator with 11, so every run and every row inflates exactly the same bytes and a
// failing row fails the same way again.
QByteArray someBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(11);
    for (char& byte : bytes)
        byte = char(random.bounded(16));  // compressible, but not to nothing
    return bytes;
}

// What one pass over a coded body produced. whole is true only when every feed and the closing
// finish succeeded, and largestPiece is the biggest single piece handed to the receiver.
struct Inflated
{
    bool whole = false;
    QByteArray bytes;
    QString failure;
    qsizetype largestPiece = 0;
};

// Slices coded with mid into pieces of pieceBytes, the last one shorter: 10 bytes with pieceBytes
// 7 go in as 7 then 3, and 1 << 30 sends the whole body in one feed. Feeding stops at the first
// false. failure is read afterwards whether or not the stream ended whole.
Inflated inflateInPieces(BodyInflater& inflater, const QByteArray& coded, int pieceBytes)
{
    Inflated result;
    // The receiver never refuses, so any false from feed here comes from the inflater itself.
    const auto sink = [&result](const QByteArray& piece) {
        result.bytes += piece;
        result.largestPiece = qMax(result.largestPiece, piece.size());
        return true;
    };
    bool fed = true;
    for (qsizetype at = 0; fed && at < coded.size(); at += pieceBytes)
        fed = inflater.feed(coded.mid(at, pieceBytes), sink);
    // The && short-circuits, so finish is only called after every piece was accepted.
    result.whole = fed && inflater.finish();
    result.failure = inflater.failure();
    return result;
}

}  // namespace

class BodyInflaterTest : public QObject
{
    Q_OBJECT

private slots:
    // wrapping carries a fixtures::Deflated value as an int. shape names a change made to the
    // coded bytes before they are sent.
    void codedStreamsComeBackWholeOrFail_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("wrapping");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<QString>("failure");  // empty: the original comes back
        const int gzip = int(fixtures::Deflated::Gzip);
        const int zlib = int(fixtures::Deflated::Zlib);
        const int raw = int(fixtures::Deflated::Raw);
        // An empty QString, used as the failure column of every row that must inflate to the
        // original.
        const QString whole;
        // Pieces of 1 and 7 bytes split headers, blocks and trailers at every kind of boundary,
        // while 1 << 30 exceeds any body here.
        QTest::newRow("gzip in one piece")
            << QByteArray("gzip") << gzip << "" << (1 << 30) << whole;
        QTest::newRow("gzip byte by byte") << QByteArray("gzip") << gzip << "" << 1 << whole;
        QTest::newRow("x-gzip in odd pieces") << QByteArray("X-Gzip") << gzip << "" << 7 << whole;
        QTest::newRow("deflate as zlib, byte by byte")
            << QByteArray("deflate") << zlib << "" << 1 << whole;
        QTest::newRow("bare deflate, byte by byte")
            << QByteArray("deflate") << raw << "" << 1 << whole;
        // A second gzip member follows the first, and its inflated text must be appended to the
        // expected bytes.
        QTest::newRow("two gzip members") << QByteArray("gzip") << gzip << "members" << 5 << whole;
        QTest::newRow("gzip, zero padding after its end")
            << QByteArray("gzip") << gzip << "padding" << 3 << whole;
        QTest::newRow("gzip cut before its trailer")
            << QByteArray("gzip") << gzip << "no-trailer" << 4096
            << QStringLiteral("图片数据不完整：压缩数据在结束前中断");
        QTest::newRow("bare deflate cut") << QByteArray("deflate") << raw << "cut" << 4096
                                          << QStringLiteral("图片数据不完整：压缩数据在结束前中断");
        QTest::newRow("zlib, checksum does not match")
            << QByteArray("deflate") << zlib << "checksum" << 4096
            << QStringLiteral("图片数据解压失败：压缩数据已损坏");
        QTest::newRow("gzip, one byte after its end")
            << QByteArray("gzip") << gzip << "one-byte" << 4096
            << QStringLiteral("图片数据解压失败：压缩数据之后还有多余的数据");
        QTest::newRow("empty gzip body") << QByteArray("gzip") << gzip << "empty" << 4096
                                         << QStringLiteral("图片数据不完整：压缩数据在结束前中断");
    }

    void codedStreamsComeBackWholeOrFail()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, wrapping);
        QFETCH(QString, shape);
        QFETCH(int, pieceBytes);
        QFETCH(QString, failure);
        // 300 KiB, so even the one-piece rows run through many blocks of inflated output.
        const QByteArray original = someBytes(300 * 1024);
        const QByteArray coded = fixtures::deflated(original, fixtures::Deflated(wrapping));
        QByteArray sent = coded;
        QByteArray expected = original;
        // chop(8) drops the 8-byte gzip trailer. Flipping 0x10 in the last byte lands in the
        // 4-byte Adler-32 trailer of a zlib stream. Padding adds 16 zero bytes but leaves expected
        // unchanged.
        if (shape == QLatin1String("members")) {
            sent += fixtures::deflated("and more", fixtures::Deflated::Gzip);
            expected += "and more";
        } else if (shape == QLatin1String("padding")) {
            sent += QByteArray(16, '\0');
        } else if (shape == QLatin1String("no-trailer")) {
            sent.chop(8);
        } else if (shape == QLatin1String("cut")) {
            sent.truncate(sent.size() / 2);
        } else if (shape == QLatin1String("checksum")) {
            sent[sent.size() - 1] = char(sent.at(sent.size() - 1) ^ 0x10);
        } else if (shape == QLatin1String("one-byte")) {
            sent += 'x';
        } else if (shape == QLatin1String("empty")) {
            sent.clear();
        }
        // Every coding in these rows must be accepted, so refusal has to stay empty.
        QString refusal;
        const std::unique_ptr<BodyInflater> inflater =
            BodyInflater::forContentEncoding(header, &refusal);
        QVERIFY(inflater);
        QCOMPARE(refusal, QString());

        const Inflated result = inflateInPieces(*inflater, sent, pieceBytes);
        QCOMPARE(result.failure, failure);
        // Must be the exact opposite of an expected failure, so a silent false without a message
        // fails the row, and so does a success that still reports a message.
        QCOMPARE(result.whole, failure.isEmpty());
        // The bytes are only compared on success; partial output before a failure is not checked.
        if (failure.isEmpty())
            QVERIFY(result.bytes == expected);
    }

    // A body that inflates a thousandfold comes out in small pieces, so the receiver can stop
    // it at its bound: once it refuses a piece, nothing more is inflated.
    void inflationStopsWhereTheReceiverStops()
    {
        const QByteArray bomb = fixtures::deflatedZeros(64 * 1024 * 1024, fixtures::Deflated::Gzip);
        // Holds the ratio near a thousand to one, so the bound checked below really limits the
        // output and not the input.
        QVERIFY(bomb.size() < 128 * 1024);
        BodyInflater inflater(BodyInflater::Coding::Gzip);
        qsizetype received = 0;
        int pieces = 0;
        const bool fed = inflater.feed(bomb, [&](const QByteArray& piece) {
            received += piece.size();
            ++pieces;
            // Refuses once 1 MiB has arrived. The check below then lets the last piece overshoot
            // by at most 64 KiB, which bounds how large a single piece may be.
            return received < 1024 * 1024;
        });
        QVERIFY(!fed);
        QCOMPARE(inflater.failure(), QString());  // the receiver's own stop, not a fault
        QVERIFY2(received <= 1024 * 1024 + 64 * 1024, qPrintable(QString::number(received)));
        // More than one piece shows the output was split up rather than handed over in one buffer.
        QVERIFY(pieces > 1);
    }

    // The last row expects the control bytes \x01 and \x1b to be dropped and the rest cut to 40
    // characters: "zz[31m" is 6, plus 34 of the 100 y.
    void contentEncodingHeaders_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("inflates");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("none") << QByteArray() << false << QString();
        QTest::newRow("identity") << QByteArray("identity") << false << QString();
        QTest::newRow("gzip, upper case") << QByteArray("GZIP") << true << QString();
        QTest::newRow("deflate after identity")
            << QByteArray("identity, deflate") << true << QString();
        QTest::newRow("brotli") << QByteArray("br") << false
                                << QStringLiteral("不支持的内容编码：br");
        QTest::newRow("two codings")
            << QByteArray("gzip, gzip") << false << QStringLiteral("不支持的内容编码：gzip, gzip");
        QTest::newRow("control characters and length")
            << QByteArray("zz\x01\x1b[31m").append(QByteArray(100, 'y')) << false
            << QStringLiteral("不支持的内容编码：zz[31m") + QString(34, QLatin1Char('y'));
    }

    void contentEncodingHeaders()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, inflates);
        QFETCH(QString, refusal);
        // Starts non-empty so each row proves the reason is overwritten, including the none and
        // identity rows where it must end empty.
        QString reason = QStringLiteral("left from before");
        const std::unique_ptr<BodyInflater> inflater =
            BodyInflater::forContentEncoding(header, &reason);
        // A null inflater is expected both for no coding at all and for a refused one; only
        // refusal tells the two apart.
        QCOMPARE(bool(inflater), inflates);
        QCOMPARE(reason, refusal);
    }
};

VEXTORA_CORE_TEST_MAIN(BodyInflaterTest)
#include "tst_bodyinflater.moc"
