/*
 * Checks serviceUrl. With a null path, it returns EXPECTED_SERVICE_BASE_URL, which must be an
 * https origin with no path and no explicit port. With any other path, it returns that base with
 * the path's UTF-8 text appended exactly: no slash is added and nothing is escaped.
 */
#include "core/ServiceUrl.h"
#include "TestMain.h"

class ServiceUrlTest : public QObject
{
    Q_OBJECT
private slots:
    void baseIsAnHttpsOriginWithoutPath()
    {
        const QUrl base(serviceUrl(nullptr));
        QCOMPARE(serviceUrl(nullptr), QStringLiteral(EXPECTED_SERVICE_BASE_URL));
        QCOMPARE(base.scheme(), QStringLiteral("https"));
        QVERIFY(base.path().isEmpty());
        // QUrl::port gives -1 when the URL names no port.
        QCOMPARE(base.port(), -1);
    }
    void appendsThePathUnchanged_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("endpoint") << QByteArray("/get_version.php");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("no leading slash") << QByteArray("get_version.php");
        // A space, a query and non-ASCII characters must all come through unescaped.
        QTest::newRow("utf-8") << QByteArray("/图片.php?a=b c");
    }
    void appendsThePathUnchanged()
    {
        QFETCH(QByteArray, path);
        QCOMPARE(serviceUrl(path.constData()),
                 QStringLiteral(EXPECTED_SERVICE_BASE_URL) + QString::fromUtf8(path));
    }
};

VEXTORA_CORE_TEST_MAIN(ServiceUrlTest)
#include "tst_serviceurl.moc"
