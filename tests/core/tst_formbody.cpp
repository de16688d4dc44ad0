/*
 * Checks formBody, which turns ordered key/value pairs into a form-encoded byte body. The
 * data-driven test puts one value under key k and compares the exact bytes. The other tests check
 * that fields keep their order and are joined with &, and that no fields give an empty body.
 */
#include "core/FormBody.h"
#include "TestMain.h"

class FormBodyTest : public QObject
{
    Q_OBJECT
private slots:
    void encodesEveryValueFully_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("space") << QStringLiteral("a b") << QByteArray("k=a%20b");
        // The service reads a bare "+" as a space.
        QTest::newRow("plus") << QStringLiteral("a+b") << QByteArray("k=a%2Bb");
        QTest::newRow("ampersand") << QStringLiteral("a&b") << QByteArray("k=a%26b");
        QTest::newRow("equals") << QStringLiteral("a=b") << QByteArray("k=a%3Db");
        // Two non-ASCII characters of three UTF-8 bytes each give six percent escapes.
        QTest::newRow("Chinese") << QStringLiteral("图片") << QByteArray("k=%E5%9B%BE%E7%89%87");
        // A null QString still produces the key and '=', so the field is sent with an empty value.
        QTest::newRow("empty") << QString() << QByteArray("k=");
        // Letters, digits and -._~ pass through unescaped.
        QTest::newRow("unreserved stay") << QStringLiteral("aZ9-._~") << QByteArray("k=aZ9-._~");
    }
    void encodesEveryValueFully()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, body);
        QCOMPARE(formBody({{"k", value}}), body);
    }

    void joinsFieldsInOrder()
    {
        QCOMPARE(formBody({{"token", QStringLiteral("t+1")},
                           {"file_size", QStringLiteral("0")},
                           {"name", QString()}}),
                 QByteArray("token=t%2B1&file_size=0&name="));
    }

    void noFieldsGiveAnEmptyBody() { QVERIFY(formBody({}).isEmpty()); }
};

VEXTORA_CORE_TEST_MAIN(FormBodyTest)
#include "tst_formbody.moc"
