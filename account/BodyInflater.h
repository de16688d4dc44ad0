#pragma once
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct z_stream_s;

// Undoes the gzip or deflate coding of a body as its pieces arrive, and tells whether the
// stream ended whole: a stream cut short, a damaged one, a gzip trailer whose CRC or length
// does not match, or bytes after the end other than further gzip members are failures, with
// the reason for the user. Output is handed on in small pieces, so the receiver can stop a
// body that inflates without end at its own bound before much of it exists.
class BodyInflater
{
public:
    enum class Coding { Gzip, Deflate };
    // Receives each decoded piece; false stops the inflation (the receiver's own failure).
    using Sink = std::function<bool(const QByteArray&)>;

    explicit BodyInflater(Coding coding);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // The inflater a Content-Encoding header asks for; null when the body is not coded
    // ("identity" or no header). A coding this program cannot undo gives null with the
    // reason in *refusal (left empty otherwise).
    static std::unique_ptr<BodyInflater> forContentEncoding(const QByteArray& header,
                                                            QString* refusal);

    // Inflates the next piece of the coded stream. False when the stream is damaged (the
    // reason is failure()) or when sink refused a piece (failure() stays empty).
    bool feed(const QByteArray& piece, const Sink& sink);
    // After the last piece: true when the stream ended whole; otherwise failure() says why.
    bool finish();
    QString failure() const { return failureText; }

    // A whole gzip document (an svgz body) inflated, or an empty array with the reason in
    // *reason when it is damaged, cut short or inflates beyond maxBytes.
    static QByteArray gunzip(const QByteArray& document, qint64 maxBytes, QString* reason);

private:
    // Again: go on with what is pending; Wait: for the next piece; Failed: stop.
    enum class Step { Again, Wait, Failed };

    bool start(const QByteArray& head);
    bool inflateAvailable(const Sink& sink);
    Step inflateStep(qsizetype& taken, QByteArray& output, const Sink& sink);
    Step afterStreamEnd(qsizetype& taken);
    bool fail(const QString& reason);

    Coding coding;
    std::unique_ptr<z_stream_s> stream;
    bool started = false;
    bool ended = false;
    QByteArray pending;  // input not yet taken by zlib
    QString failureText;
};
