/*
 * Helpers for run secrets and fingerprints: random bytes from the system generator, SHA-256
 * through platform::sha256, hex text both ways, and the check on a typed public value.
 */
#include "audit/Digest.h"

#include "platform/Sha256.h"

#include <QRandomGenerator>

namespace audit
{

QByteArray osRandom()
{
    QByteArray out(kSecretBytes, Qt::Uninitialized);
    // system() reads the kernel's generator (getrandom); never a seeded software generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(out.data()), kSecretBytes / 4);
    return out;
}

QByteArray sha256(QByteArrayView bytes)
{
    return platform::sha256(bytes);
}

QString hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

QByteArray fromHex256(const QString &text)
{
    if (text.size() != 2 * kSecretBytes)
        return {};
    for (QChar c : text) {
        // Checked here because QByteArray::fromHex skips characters that are not hex digits
        // instead of failing.
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return {};
    }
    return QByteArray::fromHex(text.toLatin1());
}

QString commitmentOf(QByteArrayView seed)
{
    return hex(sha256(seed));
}

QString shortCommitment(const QString &commitment)
{
    return commitment.left(16);
}

QString fileDigest(QByteArrayView fileBytes)
{
    return hex(sha256(fileBytes));
}

bool isPublicValue(const QString &value)
{
    // An empty value passes, since the loop finds no character to reject.
    if (value.size() > kMaxPublicDigits)
        return false;
    for (QChar c : value) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace audit
