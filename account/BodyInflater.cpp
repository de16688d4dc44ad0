#include "account/BodyInflater.h"

#include <QByteArrayList>

#include <zlib.h>

#include <algorithm>

namespace {

// What one inflate call may produce before the receiver sees it and may stop.
constexpr int kOutputPieceBytes = 64 * 1024;
// A coding name in a reason: the service's text, so printable ASCII only, and short.
constexpr int kShownCodingChars = 40;

// zlib's window bits for a gzip stream, a zlib-wrapped one and a raw deflate stream.
constexpr int kGzipWindow = 16 + MAX_WBITS;
constexpr int kZlibWindow = MAX_WBITS;
constexpr int kRawDeflateWindow = -MAX_WBITS;

QString cutShortReason()
{
    return QStringLiteral("图片数据不完整：压缩数据在结束前中断");
}

QString trailingDataReason()
{
    return QStringLiteral("图片数据解压失败：压缩数据之后还有多余的数据");
}

QString damagedReason()
{
    return QStringLiteral("图片数据解压失败：压缩数据已损坏");
}

// Servers send "deflate" both as the zlib format it names and as a bare deflate stream; the
// zlib header (compression method 8, a window of at most 32 KiB, a check multiple of 31)
// tells them apart.
bool startsWithZlibHeader(const QByteArray& head)
{
    const auto cmf = uchar(head.at(0));
    const auto flg = uchar(head.at(1));
    return (cmf & 0x0f) == Z_DEFLATED && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

bool startsLikeGzipMember(const QByteArray& bytes, qsizetype from)
{
    return bytes.size() - from >= 2 && uchar(bytes.at(from)) == 0x1f
        && uchar(bytes.at(from + 1)) == 0x8b;
}

QString shownCoding(const QByteArray& header)
{
    QByteArray shown;
    for (const char c : header) {
        if (c >= 0x20 && c < 0x7f)
            shown += c;
    }
    return QString::fromLatin1(shown.left(kShownCodingChars));
}

}  // namespace

BodyInflater::BodyInflater(Coding coding) : coding(coding), stream(std::make_unique<z_stream>())
{}

BodyInflater::~BodyInflater()
{
    if (started)
        inflateEnd(stream.get());
}

std::unique_ptr<BodyInflater> BodyInflater::forContentEncoding(const QByteArray& header,
                                                               QString* refusal)
{
    refusal->clear();
    QByteArrayList codings;
    for (const QByteArray& part : header.split(',')) {
        const QByteArray name = part.trimmed().toLower();
        if (!name.isEmpty() && name != "identity")
            codings.append(name);
    }
    if (codings.isEmpty())
        return nullptr;
    if (codings.size() == 1 && (codings.first() == "gzip" || codings.first() == "x-gzip"))
        return std::make_unique<BodyInflater>(Coding::Gzip);
    if (codings.size() == 1 && codings.first() == "deflate")
        return std::make_unique<BodyInflater>(Coding::Deflate);
    *refusal = QStringLiteral("不支持的内容编码：%1").arg(shownCoding(header));
    return nullptr;
}

bool BodyInflater::feed(const QByteArray& piece, const Sink& sink)
{
    if (!failureText.isEmpty())
        return false;
    pending += piece;
    // The deflate variant is told by the first two bytes.
    if (!started && pending.size() < 2)
        return true;
    if (!started && !start(pending))
        return false;
    return inflateAvailable(sink);
}

bool BodyInflater::start(const QByteArray& head)
{
    int windowBits = kGzipWindow;
    if (coding == Coding::Deflate)
        windowBits = startsWithZlibHeader(head) ? kZlibWindow : kRawDeflateWindow;
    if (inflateInit2(stream.get(), windowBits) != Z_OK)
        return fail(QStringLiteral("图片数据解压失败：无法初始化解压"));
    started = true;
    return true;
}

bool BodyInflater::inflateAvailable(const Sink& sink)
{
    QByteArray output(kOutputPieceBytes, Qt::Uninitialized);
    qsizetype taken = 0;
    Step step = Step::Again;
    while (step == Step::Again)
        step = ended ? afterStreamEnd(taken) : inflateStep(taken, output, sink);
    pending.remove(0, taken);
    return step != Step::Failed;
}

BodyInflater::Step BodyInflater::inflateStep(qsizetype& taken, QByteArray& output, const Sink& sink)
{
    stream->next_in = reinterpret_cast<Bytef*>(pending.data() + taken);
    stream->avail_in = uInt(pending.size() - taken);
    stream->next_out = reinterpret_cast<Bytef*>(output.data());
    stream->avail_out = uInt(output.size());
    const int result = inflate(stream.get(), Z_NO_FLUSH);
    taken = pending.size() - stream->avail_in;
    const int produced = int(output.size()) - int(stream->avail_out);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        fail(damagedReason());
        return Step::Failed;
    }
    if (produced > 0 && !sink(output.left(produced)))
        return Step::Failed;
    if (result == Z_STREAM_END) {
        ended = true;
        return Step::Again;
    }
    // Output that filled the piece may have more behind it; otherwise zlib holds nothing
    // back and the rest must come with the next piece.
    return produced == output.size() ? Step::Again : Step::Wait;
}

// Only a further gzip member may follow the end of a stream; zero padding is ignored.
BodyInflater::Step BodyInflater::afterStreamEnd(qsizetype& taken)
{
    const qsizetype rest = pending.size() - taken;
    if (rest == 0)
        return Step::Wait;
    if (coding == Coding::Gzip && rest == 1 && uchar(pending.at(taken)) == 0x1f)
        return Step::Wait;  // perhaps the start of a member whose next byte is still to come
    if (coding == Coding::Gzip && startsLikeGzipMember(pending, taken)) {
        inflateReset(stream.get());
        ended = false;
        return Step::Again;
    }
    if (std::all_of(pending.cbegin() + taken, pending.cend(), [](char c) { return c == 0; })) {
        taken = pending.size();
        return Step::Wait;
    }
    fail(trailingDataReason());
    return Step::Failed;
}

bool BodyInflater::finish()
{
    if (!failureText.isEmpty())
        return false;
    if (!ended)
        return fail(cutShortReason());
    if (!pending.isEmpty())  // a lone byte that could not start a member
        return fail(trailingDataReason());
    return true;
}

QByteArray BodyInflater::gunzip(const QByteArray& document, qint64 maxBytes, QString* reason)
{
    BodyInflater inflater(Coding::Gzip);
    QByteArray result;
    bool tooLarge = false;
    const bool whole = inflater.feed(document, [&](const QByteArray& piece) {
        tooLarge = result.size() + piece.size() > maxBytes;
        if (!tooLarge)
            result += piece;
        return !tooLarge;
    }) && inflater.finish();
    if (whole)
        return result;
    *reason = tooLarge ? QStringLiteral("解压后的数据超过 %1 MB").arg(maxBytes / (1024 * 1024))
                       : inflater.failure();
    return {};
}

bool BodyInflater::fail(const QString& reason)
{
    failureText = reason;
    return false;
}
