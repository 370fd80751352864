#pragma once
// The draw's secrets and fingerprints: 256-bit values from the kernel, SHA-256 digests, and the
// hex text in which they are stored and shown.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace audit
{

constexpr int kSecretBytes = 32;

// kSecretBytes from the kernel's generator (getrandom), for a run's seed and a stop's fresh value.
QByteArray osRandom();

QByteArray sha256(QByteArrayView bytes);
// Lowercase hex, as every digest and secret is stored.
QString hex(QByteArrayView bytes);
// 64 hex digits (either case) to 32 bytes; empty when the text is anything else.
QByteArray fromHex256(const QString &text);

// The run's commitment: the lowercase hex SHA-256 of its seed.
QString commitmentOf(QByteArrayView seed);
// What the audience sees of a commitment: its first 16 hex digits.
QString shortCommitment(const QString &commitment);

// The fingerprint of an entrant list: the lowercase hex SHA-256 of the file's bytes.
QString listDigest(QByteArrayView fileBytes);

} // namespace audit
