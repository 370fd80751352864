/*
 * Turns one parsed request into a page through a fixed sequence: a per-address rate check, a
 * method check, the kiosk secret check, then routing by path. GET / requires a current slot token
 * unless the kiosk secret matched, gives the device a fresh cookie if its own is malformed, and
 * serves the entry form with a form token bound to that cookie and the issue time. Each POST to
 * /find, /confirm or /again needs a well-formed cookie and an accepted form token. /find looks up
 * the typed values and offers a confirm form whose token also binds the entrant; /confirm checks
 * that token before calling the recorder. The rate windows are the only state that changes, shared
 * across calls under m_mutex.
 */
#include "checkin/Handler.h"

#include "checkin/Page.h"
#include "checkin/Token.h"

#include <QDateTime>

namespace checkin
{

namespace
{

// Matches the maxlength the page gives each input, so a typed value longer than the page allows is
// cut to the same 64 characters.
constexpr int kMaxValueChars = 64;

// A missing argument reads as an empty QByteArray, so the result is then an empty string.
QString value(const Request &r, const char *name)
{
    return QString::fromUtf8(r.args.value(name)).left(kMaxValueChars);
}

// Values longer than 19 bytes are refused before parsing, as a qint64 holds at most 19 digits;
// otherwise toLongLong sets *ok, so an empty or non-numeric value fails too. "1712345678" gives
// 1712345678 with *ok true; a 20-digit value gives 0 with *ok false.
qint64 number(const Request &r, const char *name, bool *ok)
{
    const QByteArray v = r.args.value(name);
    return v.size() <= 19 ? v.toLongLong(ok) : (*ok = false, 0);
}

// A stamp shorter than 16 characters, including an empty one, is returned unchanged.
QString clockTime(const QString &stamp)
{
    // "YYYY-MM-DD HH:MM:SS" → "19:02"
    return stamp.size() >= 16 ? stamp.mid(11, 5) : stamp;
}

} // namespace

Handler::Handler(QString title, std::shared_ptr<const GuestIndex> guests, QByteArray key, QByteArray kioskSecret,
                 Recorder record, Limits limits)
    : m_title(std::move(title)), m_guests(std::move(guests)), m_key(std::move(key)), m_kiosk(std::move(kioskSecret)),
      m_record(std::move(record)), m_limits(limits)
{
}

// Counts this request against the peer's window and refuses once either limit is passed. A refused
// request still counts, so an address that keeps sending stays refused until its window restarts.
bool Handler::allowed(const QByteArray &peer, qint64 now, bool isFind)
{
    std::lock_guard lock(m_mutex);
    // Eviction happens only when a new address arrives at a full table; existing addresses never
    // trigger it. The scan visits every entry to find the smallest lastSeen.
    if (m_windows.size() >= m_limits.maxAddresses && !m_windows.contains(peer)) {
        // A flood from many addresses must not grow this without end: forget the quietest.
        auto oldest = m_windows.begin();
        for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
            if (it->lastSeen < oldest->lastSeen)
                oldest = it;
        m_windows.erase(oldest);
    }
    // For a new peer, operator[] inserts a zeroed Window, whose requests of 0 forces the reset
    // below.
    Window &w = m_windows[peer];
    // A minute from the address's first request, not from the clock's: no burst at the turn.
    if (w.requests == 0 || now - w.since >= 60 || now < w.since) {
        w.since = now;
        w.requests = 0;
        w.finds = 0;
    }
    w.lastSeen = now;
    // With the default 60, the 61st request in one window is the first refused. Finds are counted
    // only after a request passes the general limit.
    if (++w.requests > m_limits.requestsPerMinute)
        return false;
    if (isFind && ++w.finds > m_limits.findsPerMinute)
        return false;
    return true;
}

Response Handler::message(int status, const QString &heading, const QString &text, const QString &cls)
{
    return {status, page::document(m_title, heading, page::paragraph(text, cls)), {}};
}

// The inputs are named v0, v1, … in the order of the identifying keys, which find reads back by
// the same names. Hidden i and f carry the issue time and the form token for this device. A k
// value is passed forward unchanged so later posts stay on the kiosk path. A non-empty note is
// shown above the inputs.
Response Handler::formPage(const Request &r, const QByteArray &device, qint64 issued, const QString &note, int status)
{
    const IdentifyBy &how = m_guests->how();
    QString inner;
    if (!note.isEmpty())
        inner += page::paragraph(note, QStringLiteral("bad"));
    for (int k = 0; k < how.keys.size(); ++k)
        inner += page::input(QStringLiteral("v%1").arg(k), how.keys[k].label, k);
    QVector<page::Hidden> hidden{{QStringLiteral("i"), QString::number(issued)},
                                 {QStringLiteral("f"), formToken(m_key, device, issued)}};
    const QByteArray kiosk = r.args.value("k");
    if (!kiosk.isEmpty())
        hidden.append({QStringLiteral("k"), QString::fromLatin1(kiosk)});
    return {status,
            page::document(m_title, QStringLiteral("现场签到"),
                           page::form(QStringLiteral("/find"), hidden, inner, QStringLiteral("下一步"))),
            {}};
}

Response Handler::handle(const Request &r)
{
    // Derived from the path alone, before the method is checked, so any request to /find counts
    // toward findsPerMinute.
    const bool isFind = r.path == "/find";
    if (!allowed(r.peer, r.now, isFind))
        return message(429, QStringLiteral("请稍候"), QStringLiteral("操作过于频繁，请一分钟后再试。"),
                       QStringLiteral("bad"));
    if (r.method != "GET" && r.method != "POST")
        return message(405, QStringLiteral("无法处理"), QStringLiteral("不支持这种请求。"));

    // The laptop's own page checks in anyone who comes to it; its secret is known only there.
    const QByteArray kioskGiven = r.args.value("k");
    // When the handler's own kiosk secret is empty, nothing matches. A non-empty k that fails is
    // refused outright rather than treated as a phone.
    const bool kiosk = !kioskGiven.isEmpty() && !m_kiosk.isEmpty() && sameSecret(kioskGiven, m_kiosk);
    if (!kioskGiven.isEmpty() && !kiosk)
        return message(403, QStringLiteral("无法签到"), QStringLiteral("请重新扫描大屏幕上的二维码。"),
                       QStringLiteral("bad"));

    if (r.path == "/" && r.method == "GET") {
        // slotTokenAccepted takes the current or the previous slot's token.
        if (!kiosk && !slotTokenAccepted(m_key, r.args.value("t"), r.now))
            return message(403, QStringLiteral("二维码已过期"),
                           QStringLiteral("请重新扫描大屏幕上的二维码（二维码每半分钟更新一次）。"),
                           QStringLiteral("bad"));
        QByteArray device = r.cookie;
        QByteArray fresh;
        // setCookie stays empty when the existing cookie is well formed, so a good cookie is not
        // sent again.
        if (!wellFormedCookie(device)) {
            fresh = newDeviceCookie();
            device = fresh;
        }
        // The form token binds the new cookie, so a browser that does not store it fails the
        // cookie check on its first POST.
        Response out = formPage(r, device, r.now, {});
        out.setCookie = fresh;
        return out;
    }
    // Every other combination, such as a GET to another path or a POST to /, gets 404.
    if (r.method != "POST" || (r.path != "/find" && r.path != "/confirm" && r.path != "/again"))
        return message(404, QStringLiteral("页面不存在"), QStringLiteral("请扫描大屏幕上的二维码。"));

    if (!wellFormedCookie(r.cookie))
        return message(403, QStringLiteral("无法签到"),
                       QStringLiteral("请允许浏览器保存 Cookie，然后重新扫描大屏幕上的二维码。"),
                       QStringLiteral("bad"));
    bool ok = false;
    const qint64 issued = number(r, "i", &ok);
    // One form token covers all three POSTs. /again reuses the first issue time, so going back
    // never extends the form beyond kFormSeconds from the first GET.
    if (!ok || !formTokenAccepted(m_key, r.cookie, issued, r.args.value("f"), r.now))
        return message(403, QStringLiteral("页面已过期"), QStringLiteral("请重新扫描大屏幕上的二维码。"),
                       QStringLiteral("bad"));
    if (r.path == "/again")
        return formPage(r, r.cookie, issued, {});
    if (r.path == "/find")
        return find(r, r.cookie, kiosk);
    return confirm(r, r.cookie, kiosk);
}

Response Handler::find(const Request &r, const QByteArray &device, bool kiosk)
{
    Q_UNUSED(kiosk);
    // handle has already parsed this value with checking and accepted the form token for it.
    const qint64 issued = r.args.value("i").toLongLong();
    QStringList typed;
    for (int k = 0; k < m_guests->how().keys.size(); ++k)
        typed << value(r, QStringLiteral("v%1").arg(k).toLatin1().constData());
    const GuestIndex::Match m = m_guests->find(typed);
    // Several matches are refused instead of listing them, so the page never shows other guests'
    // names.
    if (m.found == GuestIndex::Found::Several)
        return message(200, QStringLiteral("请到签到台"),
                       QStringLiteral("无法确认您的身份，请到签到台由工作人员办理。"));
    if (m.found == GuestIndex::Found::Nobody)
        return formPage(r, device, issued, QStringLiteral("没有找到与输入相符的来宾，请检查后重试。"));
    // The confirm token binds device, entrant and issue time, so if e is changed before posting,
    // confirm refuses the token.
    QVector<page::Hidden> hidden{{QStringLiteral("i"), QString::number(issued)},
                                 {QStringLiteral("f"), r.args.value("f")},
                                 {QStringLiteral("e"), QString::number(m.entrant)},
                                 {QStringLiteral("c"), confirmToken(m_key, device, m.entrant, issued)}};
    QVector<page::Hidden> back{{QStringLiteral("i"), QString::number(issued)},
                               {QStringLiteral("f"), r.args.value("f")}};
    if (!r.args.value("k").isEmpty()) {
        hidden.append({QStringLiteral("k"), QString::fromLatin1(r.args.value("k"))});
        back.append({QStringLiteral("k"), QString::fromLatin1(r.args.value("k"))});
    }
    const QString question = QStringLiteral("您是 %1吗？").arg(m_guests->shown(m.entrant));
    // The back button gets class "no" by rewriting the exact button tag that page::form emits; if
    // form changes that tag, the rewrite stops matching.
    const QString body = page::paragraph(question) +
                         page::form(QStringLiteral("/confirm"), hidden, {}, QStringLiteral("是，签到")) +
                         page::form(QStringLiteral("/again"), back, {}, QStringLiteral("不是"))
                             .replace(QStringLiteral("<button type=\"submit\">"),
                                      QStringLiteral("<button type=\"submit\" class=\"no\">"));
    return {200, page::document(m_title, QStringLiteral("请确认"), body), {}};
}

Response Handler::confirm(const Request &r, const QByteArray &device, bool kiosk)
{
    bool ok = false;
    const qint64 issued = r.args.value("i").toLongLong();
    const qint64 entrant = number(r, "e", &ok);
    // The range check runs before the entrant is used to index the guests.
    if (!ok || entrant < 0 || entrant >= m_guests->size() ||
        !confirmTokenAccepted(m_key, device, entrant, issued, r.args.value("c"), r.now))
        return message(403, QStringLiteral("页面已过期"), QStringLiteral("请重新扫描大屏幕上的二维码。"),
                       QStringLiteral("bad"));
    // Kiosk arrivals pass an empty device, which the Recorder's contract reads as the laptop's own
    // page. Phones pass a short mark derived from their cookie.
    const CheckinStore::Result res = m_record(entrant, m_guests->line(entrant), kiosk ? QString() : deviceMark(device));
    const QString who = m_guests->shown(entrant);
    switch (res.outcome) {
    case CheckinStore::Outcome::CheckedIn:
        return {200,
                page::document(
                    m_title, QStringLiteral("签到成功"),
                    page::paragraph(QStringLiteral("签到成功"), QStringLiteral("ok")) +
                        page::paragraph(QStringLiteral("%1，欢迎您！签到时间 %2。").arg(who, clockTime(res.at)))),
                {}};
    case CheckinStore::Outcome::Already:
        return message(200, QStringLiteral("已签到"), QStringLiteral("您已于 %1 签到").arg(clockTime(res.at)));
    case CheckinStore::Outcome::DeviceUsed:
        return message(403, QStringLiteral("无法签到"),
                       QStringLiteral("这部手机已为一位来宾签到。为他人签到请到签到台办理。"), QStringLiteral("bad"));
    case CheckinStore::Outcome::Failed:
        break;
    }
    // Failed, and any outcome not returned above, ends as 503.
    return message(503, QStringLiteral("暂时无法签到"),
                   QStringLiteral("签到暂时无法保存，请稍后再试，或到签到台办理。"), QStringLiteral("bad"));
}

} // namespace checkin
