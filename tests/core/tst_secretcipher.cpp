/*
 * Pins down the stored form of secrets. encryptSecretWithIv must reproduce known answers read from
 * a JSON fixture in the source tree named by VEXTORA_SOURCE_DIR, and decryptSecret must reverse
 * them. encryptSecret must draw a new IV on each call. decryptSecret must turn damaged input into
 * an empty string instead of failing. As the length check works out, a stored value is "ENC:"
 * followed by the base64 of 16 IV bytes plus one byte per UTF-8 byte of the secret.
 */
#include "core/SecretCipher.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Known answers come from tests/core/fixtures/make_cipher_fixtures.py, an implementation of
// its own, so a change of key, keystream or layout breaks files written by earlier runs here.
class SecretCipherTest : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswer_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QString>("stored");
        // If the variable is unset, the path does not exist, the open fails, and QVERIFY2 prints
        // the file name that was tried.
        QFile file(qEnvironmentVariable("VEXTORA_SOURCE_DIR")
                   + "/tests/core/fixtures/secret_cipher_vectors.json");
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QJsonArray vectors = QJsonDocument::fromJson(file.readAll()).array();
        // An unparsable or empty file gives an empty array, so requiring four or more vectors
        // stops the test from passing with no rows.
        QVERIFY(vectors.size() >= 4);
        for (const QJsonValue& value : vectors) {
            const QJsonObject vector = value.toObject();
            // Each row is named after the first 12 characters of its secret.
            QTest::newRow(qPrintable(vector["secret"].toString().left(12)))
                << vector["secret"].toString()
                << QByteArray::fromHex(vector["iv"].toString().toLatin1())
                << vector["stored"].toString();
        }
    }

    void knownAnswer()
    {
        QFETCH(QString, secret);
        QFETCH(QByteArray, iv);
        QFETCH(QString, stored);
        // Both directions are checked: with the fixture's IV, encryption must give the stored text
        // exactly, and decrypting that text must give back the secret.
        QCOMPARE(encryptSecretWithIv(secret, iv), stored);
        QCOMPARE(decryptSecret(stored), secret);
    }

    void freshIvEveryTime_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("ascii") << QString("p@ss");
        QTest::newRow("chinese") << QString("上传密码，很长很长的密码：一二三四五六七八九十");
        // 130 ASCII characters are 130 UTF-8 bytes, which the row name says is more than the
        // keystream covers.
        QTest::newRow("longer than the keystream") << QString(130, QChar('k'));
    }

    void freshIvEveryTime()
    {
        QFETCH(QString, secret);
        const QString first = encryptSecret(secret);
        const QString second = encryptSecret(secret);
        // The same secret gives two different outputs only because each call takes a fresh IV;
        // equal outputs would mean an IV was reused.
        QVERIFY(first != second);
        QVERIFY(first.startsWith("ENC:"));
        const int n = secret.toUtf8().size();
        // n counts UTF-8 bytes, not characters. For "p@ss", n = 4: 16 + 4 = 20 bytes make 4 * ((20
        // + 2) / 3) = 28 base64 characters, plus 4 for "ENC:" gives 32.
        QCOMPARE(first.size(), 4 + 4 * ((16 + n + 2) / 3));
        // The plain secret must not show through in the stored text.
        QVERIFY(!first.contains(secret));
        QCOMPARE(decryptSecret(first), secret);
        QCOMPARE(decryptSecret(second), secret);
    }

    void emptySecretHasNoPrefix()
    {
        // An empty secret is stored as an empty string with no ENC: prefix, and an empty stored
        // value decrypts to empty.
        QCOMPARE(encryptSecret(QString()), QString());
        QCOMPARE(decryptSecret(QString()), QString());
    }

    // Damaged stored values never crash and give the empty secret when no IV is left.
    void damagedStoredValue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        const QByteArray sixteen(16, 'A');
        QTest::newRow("prefix only") << QString("ENC:") << QString();
        QTest::newRow("nothing decodable") << QString("ENC:!!!!@@@@####") << QString();
        // 15 decoded bytes are one short of an IV.
        QTest::newRow("15 bytes") << "ENC:" + QString::fromLatin1(QByteArray(15, 'A').toBase64())
                                  << QString();
        // A full IV with nothing after it decrypts to the empty secret.
        QTest::newRow("exactly the IV")
            << "ENC:" + QString::fromLatin1(sixteen.toBase64()) << QString();
        QTest::newRow("chinese instead of base64") << QString("ENC:密码密码") << QString();
        // These 16 base64 characters decode to 12 bytes, fewer than the 16 of an IV.
        QTest::newRow("truncated known answer") << QString("ENC:JTA7RlFcZ3J9iJOe") << QString();
        // Blanks, LF and CRLF inside the body are skipped before decoding, so this gives the same
        // result as the unbroken value below.
        QTest::newRow("blanks and line breaks are skipped")
            << QString("ENC:JTA7 RlFcZ3J9\niJOeqbS/yiIIBL8B\r\nRxs=") << QString("hunter2");
        // The body still decrypts without the ENC: prefix.
        QTest::newRow("body without prefix")
            << QString("JTA7RlFcZ3J9iJOeqbS/yiIIBL8BRxs=") << QString("hunter2");
    }

    void damagedStoredValue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(decryptSecret(stored), expected);
    }

    void keystreamRepeatsKeyThenIv()
    {
        const QByteArray data("\x00\x00\x00\x00\x00\x00\x00", 7);
        // XOR with zero bytes leaves the keystream itself: key "ab", then IV "c", repeated until
        // the seven bytes are used.
        QCOMPARE(xorKeystream(data, "ab", "c"), QByteArray("abcabca"));
        // Empty data gives empty output, whatever the key and IV.
        QCOMPARE(xorKeystream(QByteArray(), "ab", "c"), QByteArray());
    }
};

VEXTORA_CORE_TEST_MAIN(SecretCipherTest)
#include "tst_secretcipher.moc"
