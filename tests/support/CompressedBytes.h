#pragma once
// Bytes compressed as a web server sends a coded body: a gzip stream ("gzip", svgz), a
// zlib stream or a bare deflate stream (both sent as "deflate"). Made with zlib itself.
#include <QByteArray>

#include <zlib.h>

namespace fixtures {

enum class Deflated { Gzip, Zlib, Raw };

inline bool startDeflating(z_stream& stream, Deflated wrapping)
{
    const int windowBits = wrapping == Deflated::Gzip ? 16 + MAX_WBITS
        : wrapping == Deflated::Zlib                  ? MAX_WBITS
                                                      : -MAX_WBITS;
    return deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

inline QByteArray deflated(const QByteArray& bytes, Deflated wrapping)
{
    z_stream stream{};
    if (!startDeflating(stream, wrapping))
        return {};
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// `count` zero bytes, compressed: a body that inflates about a thousand times (a "bomb").
inline QByteArray deflatedZeros(qint64 count, Deflated wrapping)
{
    z_stream stream{};
    if (!startDeflating(stream, wrapping))
        return {};
    QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    int result = Z_OK;
    while (result == Z_OK) {
        const qint64 left = count - qint64(stream.total_in);
        if (stream.avail_in == 0 && left > 0) {
            stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
            stream.avail_in = uInt(qMin<qint64>(left, zeros.size()));
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = uInt(piece.size());
        result = deflate(&stream, left - stream.avail_in > 0 ? Z_NO_FLUSH : Z_FINISH);
        out.append(piece.constData(), piece.size() - qsizetype(stream.avail_out));
    }
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

}  // namespace fixtures
