/*
 * Makes and checks the HMAC-SHA256 tokens that tie each step of the page to the session key. Slot
 * tokens go in the projected address; form tokens bind a device cookie and an issue time; confirm
 * tokens also bind the entrant. Each kind signs a message with its own prefix, so a token of one
 * kind does not verify as another. Also makes the random session keys and device cookies, and the
 * short device mark passed with arrivals.
 */
#include "checkin/Token.h"

#include "platform/Sha256.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace checkin
{

bool sameSecret(QByteArrayView a, QByteArrayView b)
{
    // Lengths are compared first, and differ only in public sizes. CRYPTO_memcmp then compares
    // every byte without stopping early.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

namespace
{

QString mac(QByteArrayView key, const QByteArray &message, int hexDigits)
{
    // The hex is truncated: 12 digits (48 bits) for slot tokens, 32 digits (128 bits) for form and
    // confirm tokens.
    return QString::fromLatin1(platform::hmacSha256(key, message).toHex().left(hexDigits));
}

// Compared in constant time: a guest's phone must learn nothing from how long a refusal took.
bool sameToken(const QString &expected, QByteArrayView given)
{
    return sameSecret(expected.toLatin1(), given);
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    // The program aborts rather than go on with a key or cookie of unrandom bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n) != 1)
        qFatal("no random bytes from the system");
    return out;
}

} // namespace

QByteArray newSessionKey()
{
    return randomBytes(32);
}

qint64 slotAt(qint64 unixSeconds)
{
    // Floors for negative times: with unixSeconds -1, (-1 - kSlotSeconds + 1) / kSlotSeconds is
    // -1, so the result is slot -1, not 0.
    return unixSeconds >= 0 ? unixSeconds / kSlotSeconds : (unixSeconds - kSlotSeconds + 1) / kSlotSeconds;
}

QString slotToken(QByteArrayView key, qint64 slot)
{
    return mac(key, "slot:" + QByteArray::number(slot), 12);
}

bool slotTokenAccepted(QByteArrayView key, QByteArrayView token, qint64 now)
{
    const qint64 slot = slotAt(now);
    // Accepting the previous slot lets a code scanned just before it changes work for one more
    // full slot.
    return sameToken(slotToken(key, slot), token) || sameToken(slotToken(key, slot - 1), token);
}

QString formToken(QByteArrayView key, QByteArrayView device, qint64 issued)
{
    return mac(key, "form:" + device.toByteArray() + ':' + QByteArray::number(issued), 32);
}

// Allows 5 seconds of clock difference for an issue time in the future.
bool formTokenAccepted(QByteArrayView key, QByteArrayView device, qint64 issued, QByteArrayView token, qint64 now)
{
    // A form from the future is no form of ours; one older than its time is stale.
    if (issued > now + 5 || now - issued > kFormSeconds)
        return false;
    return sameToken(formToken(key, device, issued), token);
}

QString confirmToken(QByteArrayView key, QByteArrayView device, qint64 entrant, qint64 issued)
{
    return mac(key,
               "confirm:" + device.toByteArray() + ':' + QByteArray::number(entrant) + ':' + QByteArray::number(issued),
               32);
}

bool confirmTokenAccepted(QByteArrayView key, QByteArrayView device, qint64 entrant, qint64 issued,
                          QByteArrayView token, qint64 now)
{
    // Uses the same window as form tokens, and the issue time is the form's, so the confirm step
    // expires together with the form.
    if (issued > now + 5 || now - issued > kFormSeconds)
        return false;
    return sameToken(confirmToken(key, device, entrant, issued), token);
}

QByteArray newDeviceCookie()
{
    // 16 random bytes as 32 lowercase hex characters, exactly the shape wellFormedCookie accepts.
    return randomBytes(16).toHex();
}

QString deviceMark(QByteArrayView cookie)
{
    // Six uppercase hex characters of a hash of the prefixed cookie; the recorder receives this
    // mark, not the cookie.
    return platform::sha256Hex(QByteArray("device:") + cookie.toByteArray()).left(6).toUpper();
}

bool wellFormedCookie(QByteArrayView cookie)
{
    // Exactly 32 characters, lowercase hex only; uppercase letters are refused.
    if (cookie.size() != 32)
        return false;
    for (char c : cookie)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace checkin
