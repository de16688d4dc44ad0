/*
 * Turns secrets into "ENC:"-prefixed Base64 strings and back by XOR with a stream made of the
 * SHA-256 of a fixed passphrase followed by a 16-byte IV. Encrypting and decrypting are the same
 * XOR, and the IV is stored in front of the ciphertext so decryption can rebuild the stream.
 */
#include "core/SecretCipher.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

const QString kPrefix = QStringLiteral("ENC:");
constexpr int kIvLength = 16;

// The same key in every installation, so a configuration file moves between computers.
QByteArray cipherKey()
{
    static const QByteArray passphrase("Wk4Lantern_Mossy_Field_8812_Copper_Gate_Rune%^&*");
    // Hashing gives a 32-byte key, so together with the IV the repeating stream is 48 bytes.
    return QCryptographicHash::hash(passphrase, QCryptographicHash::Sha256);
}

QByteArray randomIv()
{
    QByteArray iv(kIvLength, '\0');
    for (int i = 0; i < kIvLength; ++i)
        iv[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return iv;
}

}  // namespace

QByteArray xorKeystream(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    const QByteArray stream = key + iv;
    // An empty key plus an empty IV would leave data unchanged; the callers here always pass a
    // 32-byte key.
    if (stream.isEmpty())
        return data;
    QByteArray out(data.size(), '\0');
    // Byte i uses stream[i % size]; with the 48-byte stream, data byte 50 reuses stream byte 2.
    for (int i = 0; i < data.size(); ++i)
        out[i] = static_cast<char>(data[i] ^ stream[i % stream.size()]);
    return out;
}

QString encryptSecretWithIv(const QString& plain, const QByteArray& iv)
{
    // No prefix is added for empty input, and decryptSecret returns "" for "" as well.
    if (plain.isEmpty())
        return QString();
    const QByteArray cipherText = xorKeystream(plain.toUtf8(), cipherKey(), iv);
    return kPrefix + QString::fromLatin1((iv + cipherText).toBase64());
}

QString encryptSecret(const QString& plain)
{
    return encryptSecretWithIv(plain, randomIv());
}

QString decryptSecret(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    // A value without the prefix is still read as Base64.
    const QString body = stored.startsWith(kPrefix) ? stored.mid(kPrefix.size()) : stored;
    // Lenient decoding: characters outside the Base64 alphabet are skipped.
    const QByteArray raw = QByteArray::fromBase64(body.toLatin1());
    // Exactly 16 bytes is an IV with no ciphertext, which gives an empty secret.
    if (raw.size() < kIvLength)
        return QString();
    const QByteArray iv = raw.left(kIvLength);
    return QString::fromUtf8(xorKeystream(raw.mid(kIvLength), cipherKey(), iv));
}
