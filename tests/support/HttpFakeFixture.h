#pragma once
// Starts tests/fakes/http_fake.py, a loopback HTTP proxy that plays the OSS and COS object
// stores and the web service, and routes every Qt network request of the process through it:
// production code keeps its real host names, nothing leaves the machine.
//
//   HttpFakeFixture fake;                       // in initTestCase, or per test
//   QVERIFY2(fake.isRunning(), qPrintable(fake.errorText()));
//   fake.failNext(2, 500);                      // the next two requests get HTTP 500
//   ... run the code under test ...
//   QTRY_COMPARE(fake.requestCount("aliyuncs.com", "PUT"), 3);
//   QCOMPARE(fake.objectBytes(host, key), expectedBytes);
//
// The web service (every host other than the object stores, the compiled base host among
// them) answers each path with a scripted reply: setReply (standing, JSON), setRawReply
// (standing, any bytes), queueReply (one request each, in order, before the standing one,
// optionally delayed). failNext/dropNext/stallNext/hangNext act on the next matching requests
// whatever the path would answer. requestBody and formFields read what a request carried.
//
// The fake's CA is added to the default SSL configuration, so HTTPS through the proxy is
// trusted. The destructor stops the fake, sets the application proxy back to NoProxy and
// restores the SSL configuration. Control calls block briefly; they never need the event loop.
#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

class HttpFakeFixture
{
public:
    // Key pairs the fake accepts from the start; more can be added with addCredential.
    static QString ossKeyId() { return QStringLiteral("LTAI-test-key"); }
    static QString ossKeySecret() { return QStringLiteral("oss-test-secret+/="); }
    static QString cosSecretId() { return QStringLiteral("AKID-test-id"); }
    static QString cosSecretKey() { return QStringLiteral("cos-test-key"); }

    HttpFakeFixture()
    {
        savedSsl = QSslConfiguration::defaultConfiguration();
        if (!stateDir.isValid()) {
            lastError = QStringLiteral("no temporary folder for the fake");
            return;
        }
        if (!startProcess())
            return;
        QSslConfiguration ssl = savedSsl;
        const auto ca = QSslCertificate::fromPath(stateDir.path() + QStringLiteral("/ca.pem"));
        if (ca.isEmpty()) {
            lastError = QStringLiteral("the fake wrote no CA certificate");
            return;
        }
        ssl.addCaCertificates(ca);
        QSslConfiguration::setDefaultConfiguration(ssl);
        useAsProxy();
        running = true;
    }

    ~HttpFakeFixture()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QSslConfiguration::setDefaultConfiguration(savedSsl);
        if (process.state() != QProcess::NotRunning) {
            process.closeWriteChannel();  // the fake exits when its input closes
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }

    HttpFakeFixture(const HttpFakeFixture&) = delete;
    HttpFakeFixture& operator=(const HttpFakeFixture&) = delete;

    bool isRunning() const { return running; }
    QString errorText() const { return lastError; }
    quint16 port() const { return listenPort; }

    // Points the application proxy at the fake (again, after a test pointed it elsewhere).
    void useAsProxy() const
    {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), listenPort));
    }

    // Points the application proxy at a loopback port where nothing listens, so every request
    // fails with a refused connection; useAsProxy() undoes it.
    static void useClosedPortAsProxy()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 closedPort = probe.serverPort();
        probe.close();
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedPort));
    }

    // kind is "oss" or "cos".
    void addCredential(const QString& kind, const QString& id, const QString& secret)
    {
        control("credential", {{"kind", kind}, {"id", id}, {"secret", secret}});
    }

    // The next `count` requests whose host + decoded path contains `match` (empty: any request)
    // are answered with `status` (and, when given, this reason phrase in the status line: Qt
    // puts it into the reply's errorString()), dropped without an answer, or answered after `ms`.
    void failNext(int count, int status, const QString& match = {}, const QString& reason = {})
    {
        control("fail",
                {{"count", QString::number(count)},
                 {"action", "status"},
                 {"status", QString::number(status)},
                 {"match", match}},
                reason.isNull() ? QByteArray() : reason.toUtf8());
    }
    void dropNext(int count, const QString& match = {})
    {
        control("fail", {{"count", QString::number(count)}, {"action", "drop"}, {"match", match}});
    }
    void stallNext(int count, int ms, const QString& match = {})
    {
        control("fail",
                {{"count", QString::number(count)},
                 {"action", "stall"},
                 {"ms", QString::number(ms)},
                 {"match", match}});
    }
    // Accepted and never answered: the connection stays open until the client gives up.
    void hangNext(int count, const QString& match = {})
    {
        holdNext(count, QStringLiteral("silence"), match);
    }

    // The next `count` matching requests are never finished, each held at one step: "silence"
    // (the whole request is read, nothing answered), "stop_reading" (the body is read up to
    // `bytes`, then nothing more), "endless_reply" (an answer starts and never ends) or
    // "endless_body" (an answer without a length whose body comes `bytes` at a time for ever).
    void holdNext(int count, const QString& step, const QString& match = {}, int bytes = 65536)
    {
        control("fail",
                {{"count", QString::number(count)},
                 {"action", step},
                 {"match", match},
                 {"bytes", QString::number(bytes)}});
    }

    // The next `count` matching requests are served in full but slowly and steadily: "slow_read"
    // reads the body `bytes` at a time, "slow_reply" sends the answer's body `bytes` at a time
    // (16 pieces), with `ms` between the pieces.
    void paceNext(int count, const QString& how, int bytes, int ms, const QString& match = {})
    {
        control("fail",
                {{"count", QString::number(count)},
                 {"action", how},
                 {"match", match},
                 {"bytes", QString::number(bytes)},
                 {"ms", QString::number(ms)}});
    }

    // From now on the web service answers `path` with this JSON and status.
    void setReply(const QString& path, const QByteArray& json, int status = 200)
    {
        control("reply", {{"path", path}, {"status", QString::number(status)}}, json);
    }

    // From now on the web service answers `path` with these bytes, JSON or not.
    void setRawReply(const QString& path, const QByteArray& body, int status = 200)
    {
        control("reply", {{"path", path}, {"status", QString::number(status)}, {"raw", "1"}}, body);
    }

    // The next request to `path` (after those queued before) gets these bytes, `delayMs` late.
    void queueReply(const QString& path, const QByteArray& body, int status = 200, int delayMs = 0)
    {
        control("reply",
                {{"path", path},
                 {"status", QString::number(status)},
                 {"raw", "1"},
                 {"once", "1"},
                 {"ms", QString::number(delayMs)}},
                body);
    }

    // Stores bytes as an object of an object store host, to be fetched by GET; for example
    // the uploaded pictures that the account's pages show. The key "*" answers every GET on
    // that host whose key has no object of its own (any path, however odd).
    void putObject(const QString& host, const QString& key, const QByteArray& bytes)
    {
        control("object", {{"host", host}, {"key", key}}, bytes.isNull() ? QByteArray("") : bytes);
    }

    // The same, answered as a coded body: "Content-Encoding: <encoding>" (the bytes are sent
    // as given, already coded), and without a Content-Length unless withLength, the body
    // then ending where the fake closes the connection.
    void putCodedObject(const QString& host, const QString& key, const QByteArray& bytes,
                        const QString& encoding, bool withLength)
    {
        control("object",
                {{"host", host},
                 {"key", key},
                 {"encoding", encoding},
                 {"length", withLength ? "1" : "0"}},
                bytes.isNull() ? QByteArray("") : bytes);
    }

    // Forgets recorded requests, stored objects, pending failures and canned replies.
    void reset() { control("reset", {}); }

    // Recorded requests, oldest first. Each object has "method", "host", "path" (decoded),
    // "raw_path", "query", "tls", "headers" ([[name, value], ...]), "body_size", "body_b64"
    // (bodies up to 64 KiB), "form" (form-encoded bodies, decoded as a PHP service would),
    // "body" (the same as UTF-8 text), "status" (the answer), "signature" (object-store PUTs: "ok" or why it was refused)
    // and "time" (seconds on the fake's clock).
    QJsonArray requests(const QString& match = {}) const
    {
        return QJsonDocument::fromJson(control("requests", {{"match", match}})).array();
    }

    int requestCount(const QString& match = {}, const QString& method = {}) const
    {
        const QByteArray reply = control("count", {{"match", match}, {"method", method}});
        return QJsonDocument::fromJson(reply).object().value(QStringLiteral("count")).toInt(-1);
    }

    // The bytes stored under `key` by a PUT to `host`; a null array when there are none.
    QByteArray objectBytes(const QString& host, const QString& key) const
    {
        int status = 0;
        const QByteArray bytes = control("object", {{"host", host}, {"key", key}}, {}, &status);
        return status == 200 ? bytes : QByteArray();
    }

    // The raw body of a recorded request (bodies up to 64 KiB are recorded).
    static QByteArray requestBody(const QJsonObject& request)
    {
        return QByteArray::fromBase64(
            request.value(QStringLiteral("body_b64")).toString().toLatin1());
    }

    // The form fields of a recorded request, decoded as a PHP service decodes them.
    static QJsonObject formFields(const QJsonObject& request)
    {
        return request.value(QStringLiteral("form")).toObject();
    }

    static QString header(const QJsonObject& request, const QString& name)
    {
        for (const QJsonValue& pair : request.value(QStringLiteral("headers")).toArray()) {
            if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return pair.toArray().at(1).toString();
        }
        return {};
    }

private:
    bool startProcess()
    {
        const QString sourceDir = qEnvironmentVariable("VEXTORA_SOURCE_DIR");
        const QString python =
            qEnvironmentVariable("VEXTORA_PYTHON", QStringLiteral("/usr/bin/python3"));
        if (sourceDir.isEmpty()) {
            lastError =
                QStringLiteral("VEXTORA_SOURCE_DIR is not set (run the test through ctest)");
            return false;
        }
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(python,
                      {sourceDir + QStringLiteral("/tests/fakes/http_fake.py"),
                       QStringLiteral("--state-dir"), stateDir.path(), QStringLiteral("--oss"),
                       ossKeyId() + ':' + ossKeySecret(), QStringLiteral("--cos"),
                       cosSecretId() + ':' + cosSecretKey()});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            if (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("READY ")) {
                    listenPort = quint16(line.mid(6).toUInt());
                    return listenPort != 0;
                }
                continue;
            }
            if (!process.waitForReadyRead(500) && process.state() == QProcess::NotRunning)
                break;
        }
        lastError = QStringLiteral("the fake did not start: %1").arg(process.errorString());
        return false;
    }

    // One blocking control request, straight to the fake (never through a proxy).
    QByteArray control(const QString& action, const QList<QPair<QString, QString>>& items,
                       const QByteArray& body = {}, int* status = nullptr) const
    {
        QUrlQuery query;
        for (const auto& item : items)
            query.addQueryItem(item.first,
                               QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        const QByteArray target =
            "/control/" + action.toLatin1() + '?' + query.query(QUrl::FullyEncoded).toLatin1();
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QStringLiteral("127.0.0.1"), listenPort);
        if (!socket.waitForConnected(5000))
            return {};
        socket.write((body.isNull() ? "GET " : "POST ") + target
                     + " HTTP/1.0\r\nHost: control\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            reply += socket.readAll();
        reply += socket.readAll();
        const int split = reply.indexOf("\r\n\r\n");
        if (status)
            *status = reply.mid(9, 3).toInt();
        return split < 0 ? QByteArray() : reply.mid(split + 4);
    }

    QTemporaryDir stateDir;
    QProcess process;
    QSslConfiguration savedSsl;
    quint16 listenPort = 0;
    bool running = false;
    QString lastError;
};
