#pragma once
// The draw's secrets and fingerprints: 256-bit values from the kernel, SHA-256 digests, and the
// hex text in which they are stored and shown.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace audit
{

constexpr int kSecretBytes = 32;

// kSecretBytes from the kernel's generator (getrandom), for a run's seed.
QByteArray osRandom();

QByteArray sha256(QByteArrayView bytes);
// Lowercase hex, as every digest and secret is stored.
QString hex(QByteArrayView bytes);
// 64 hex digits (either case) to 32 bytes; empty when the text is anything else.
QByteArray fromHex256(const QString &text);

// The lowercase hex SHA-256 of the seed: what a run's descriptor holds of it (and an older run's
// whole commitment).
QString commitmentOf(QByteArrayView seed);
// What the audience sees of a commitment: its first 16 hex digits.
QString shortCommitment(const QString &commitment);

// An older run's fingerprint of its entrant list: the lowercase hex SHA-256 of the file's bytes.
QString fileDigest(QByteArrayView fileBytes);

// A public value as typed: 1 to 64 digits 0-9 (or none at all).
bool isPublicValue(const QString &value);
constexpr int kMaxPublicDigits = 64;

} // namespace audit
