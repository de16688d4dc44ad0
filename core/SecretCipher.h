#pragma once
#include <QByteArray>
#include <QString>

// Cipher for upload secrets stored in upload_configs.json: "ENC:" + Base64(IV + ciphertext),
// a keyed XOR stream with a program-wide key and a fresh 16-byte IV per value.
// It only keeps secrets out of plain sight in the file; nothing authenticates a value.

// Empty input gives empty output; otherwise "ENC:" + Base64 with a fresh random IV.
QString encryptSecret(const QString& plain);

// The same with a given 16-byte IV, for reproducible results.
QString encryptSecretWithIv(const QString& plain, const QByteArray& iv);

// Drops a leading "ENC:" and deciphers the rest; a body shorter than the IV gives "".
QString decryptSecret(const QString& stored);

// data XOR (key followed by iv), repeated over the length of data.
QByteArray xorKeystream(const QByteArray& data, const QByteArray& key, const QByteArray& iv);
