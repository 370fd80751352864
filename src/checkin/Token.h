#pragma once
// The tokens of the check-in page. The address on the projector carries a token that changes
// every slot, so a photo of the code forwarded to someone at home expires within two slots; the
// page's forms carry tokens of their own, so no other site can post to them and a question
// ("您是 … 吗？") can only be answered for the person it was asked about.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace checkin
{

// A slot lasts this long; the token of the slot before is still accepted.
constexpr qint64 kSlotSeconds = 25;
// A form fetched with a valid token may be sent within this time.
constexpr qint64 kFormSeconds = 300;

// A new random key for one opening of check-in. It lives only in memory: after a restart the
// codes change, and a guest whose page was open types again.
QByteArray newSessionKey();

qint64 slotAt(qint64 unixSeconds);
// The token of `slot`: 12 lowercase hex digits of an HMAC-SHA256 of the slot.
QString slotToken(QByteArrayView key, qint64 slot);
// The token of the slot `now` falls in, or of the one before.
bool slotTokenAccepted(QByteArrayView key, QByteArrayView token, qint64 now);

// A form's token binds the device (its cookie) and the time the form was given out.
QString formToken(QByteArrayView key, QByteArrayView device, qint64 issued);
bool formTokenAccepted(QByteArrayView key, QByteArrayView device, qint64 issued, QByteArrayView token, qint64 now);
// The answer to "您是 … 吗？" binds the person asked about as well.
QString confirmToken(QByteArrayView key, QByteArrayView device, qint64 entrant, qint64 issued);
bool confirmTokenAccepted(QByteArrayView key, QByteArrayView device, qint64 entrant, qint64 issued,
                          QByteArrayView token, qint64 now);

// Equal bytes, compared in constant time.
bool sameSecret(QByteArrayView a, QByteArrayView b);

// A new device cookie (32 hex digits), and the mark the console shows for it: enough to tell two
// phones apart, nothing that could be sent back as the cookie.
QByteArray newDeviceCookie();
QString deviceMark(QByteArrayView cookie);
// A cookie as this program makes them; anything else is treated as no cookie at all.
bool wellFormedCookie(QByteArrayView cookie);

} // namespace checkin
