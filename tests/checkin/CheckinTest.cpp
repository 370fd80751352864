// On-site check-in: the tokens against forwarded photos, who a typed pair finds, the arrivals in
// the database, and the page's answers as a guest (or someone who is not one) would get them.
#include "checkin/CheckinStore.h"
#include "checkin/Guests.h"
#include "checkin/Handler.h"
#include "checkin/Qr.h"
#include "checkin/Token.h"
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"
#include "entrants/ListColumns.h"
#include "platform/Ansi.h"

#include "TestUtil.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace checkin;

namespace
{

entrants::EntrantList listOf(const QStringList &lines)
{
    entrants::EntrantList l;
    // Lines are joined with CRLF, with one after the last too, and encoded as ANSI, as list files
    // are.
    l.setContent(platform::toAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    return l;
}

// 工号, name, department, phone: the guest types 工号 and the phone's last four digits.
const QStringList kGuests = {
    QStringLiteral("1001 张三 销售部 13812345678"),
    QStringLiteral("1002 李四 管理层 13900001111"),
    QStringLiteral("A1003 <b>王五</b> 研发部 13700002222"),
    QStringLiteral("1004 赵六 研发部 13600003333"),
    QStringLiteral("1004 钱七 研发部 13500003333"), // same 工号 and digits as 赵六: staff only
    QStringLiteral("1005 孙八"),                    // no phone: staff only
};

IdentifyBy byIdAndPhone()
{
    IdentifyBy how;
    // Field numbers count from 1: 1 is 工号, 2 the name, 3 the department, 4 the phone, as shown(0)
    // giving 张三（销售部） bears out. The phone key's second number is 4, matching the four digits
    // typed.
    how.keys = {Key{1, 0, QStringLiteral("工号")}, Key{4, 4, QStringLiteral("手机号后四位")}};
    how.nameField = 2;
    how.detailField = 3;
    return how;
}

} // namespace

TEST(CheckinTokens, ForwardedCodesAndFormsExpire)
{
    const QByteArray key = newSessionKey(), other = newSessionKey();
    // A slot start, so the cases can step to the exact ends of slots.
    const qint64 t0 = 1'800'000'000; // the start of a slot: 1.8e9 is a multiple of 25
    ASSERT_EQ(t0 % kSlotSeconds, 0);
    // The token of the slot starting at t0; every case checks this one token at another time or
    // under another key.
    const QByteArray token = slotToken(key, slotAt(t0)).toLatin1();
    struct Case {
        qint64 at;
        QByteArray key;
        bool accepted;
    } cases[] = {
        {t0, key, true},
        {t0 + kSlotSeconds - 1, key, true},
        {t0 + 2 * kSlotSeconds - 1, key, true}, // the slot after: the one before is still good
        {t0 + 2 * kSlotSeconds, key, false},    // a photo forwarded a minute ago
        {t0 - 1, key, false},                   // a token of the future
        {t0, other, false},                     // another opening of check-in
    };
    for (const Case &c : cases)
        EXPECT_EQ(slotTokenAccepted(c.key, token, c.at), c.accepted) << c.at - t0;
    // A token cut to 11 characters, or an empty one, is refused.
    EXPECT_FALSE(slotTokenAccepted(key, token.left(11), t0));
    EXPECT_FALSE(slotTokenAccepted(key, QByteArray(), t0));

    const QByteArray dev = newDeviceCookie(), dev2 = newDeviceCookie();
    ASSERT_TRUE(wellFormedCookie(dev));
    // A form token is bound to the session key, the device cookie and its issue time, and accepted
    // through kFormSeconds after issue, with the end itself included.
    const QByteArray form = formToken(key, dev, t0).toLatin1();
    EXPECT_TRUE(formTokenAccepted(key, dev, t0, form, t0 + kFormSeconds));
    EXPECT_FALSE(formTokenAccepted(key, dev, t0, form, t0 + kFormSeconds + 1));
    EXPECT_FALSE(formTokenAccepted(key, dev2, t0, form, t0 + 1));    // another phone's form
    EXPECT_FALSE(formTokenAccepted(key, dev, t0 + 1, form, t0 + 2)); // the time altered
    // A confirm token is also bound to the entrant it asked about, here index 3.
    const QByteArray yes = confirmToken(key, dev, 3, t0).toLatin1();
    EXPECT_TRUE(confirmTokenAccepted(key, dev, 3, t0, yes, t0 + 10));
    EXPECT_FALSE(confirmTokenAccepted(key, dev, 4, t0, yes, t0 + 10)); // the answer moved to another person
    EXPECT_NE(deviceMark(dev), deviceMark(dev2));
    // A cookie shaped like a path is not well formed.
    EXPECT_FALSE(wellFormedCookie("../../etc/passwd"));
}

TEST(CheckinGuests, ATypedPairFindsOnePersonAtMost)
{
    const entrants::EntrantList list = listOf(kGuests);
    const LineFields fields(list);
    const GuestIndex idx(fields, byIdAndPhone());
    struct Case {
        QStringList typed;
        GuestIndex::Found found;
        qsizetype entrant;
    } cases[] = {
        {{"1001", "5678"}, GuestIndex::Found::One, 0},
        {{" 1001 ", "５６７８"}, GuestIndex::Found::One, 0}, // blanks and full-width digits
        {{"a1003", "2222"}, GuestIndex::Found::One, 2},      // letter case
        {{"1001", "1111"}, GuestIndex::Found::Nobody, -1},   // another's digits
        {{"1001", "45678"}, GuestIndex::Found::Nobody, -1},  // more than the four digits
        {{"1001", ""}, GuestIndex::Found::Nobody, -1},
        {{"1001"}, GuestIndex::Found::Nobody, -1},
        {{"1004", "3333"}, GuestIndex::Found::Several, -1},
        {{"1005", ""}, GuestIndex::Found::Nobody, -1},
    };
    for (const Case &c : cases) {
        const GuestIndex::Match m = idx.find(c.typed);
        EXPECT_EQ(m.found, c.found) << c.typed.join('|').toStdString();
        EXPECT_EQ(m.entrant, c.entrant) << c.typed.join('|').toStdString();
    }
    EXPECT_EQ(idx.shown(0), QStringLiteral("张三（销售部）"));
    EXPECT_EQ(idx.line(1), QStringLiteral("1002 李四 管理层 13900001111"));
    // 3 is 赵六 and 钱七 with their shared pair, plus 孙八 with no phone.
    EXPECT_EQ(idx.unreachable(), 3); // 赵六 and 钱七 share a pair; 孙八 has no phone
    EXPECT_EQ(IdentifyBy::fromText(byIdAndPhone().toText()), byIdAndPhone());
    // Four names, as the widest lines have four fields.
    EXPECT_EQ(fields.fieldNames().size(), 4);
}

TEST(CheckinStore, ArrivalsAreKeptOnceAndPhonesCheckInOnePerson)
{
    testutil::TempStore s;
    CheckinStore st(&s.db);
    using O = CheckinStore::Outcome;
    // checkIn takes the activity, entrant index, name, device and time.
    EXPECT_EQ(st.checkIn(1, 0, "张三", "AAA111", "2026-12-31 19:02:00").outcome, O::CheckedIn);
    const auto again = st.checkIn(1, 0, "张三", "BBB222", "2026-12-31 19:05:00");
    EXPECT_EQ(again.outcome, O::Already);
    // Already reports the first check-in's time, not the new one.
    EXPECT_EQ(again.at, QStringLiteral("2026-12-31 19:02:00"));
    // The same device checks in only one person per activity.
    EXPECT_EQ(st.checkIn(1, 1, "李四", "AAA111", "2026-12-31 19:06:00").outcome, O::DeviceUsed);
    EXPECT_EQ(st.checkIn(2, 1, "李四", "AAA111", "2026-12-31 19:06:00").outcome, O::CheckedIn); // another activity
    // An empty device is a check-in by staff, allowed even though that device name is shared; it
    // is listed with byHand.
    EXPECT_EQ(st.checkIn(1, 1, "李四", "", "2026-12-31 19:07:00").outcome, O::CheckedIn);       // staff
    EXPECT_EQ(st.count(1), 2);

    QVector<Arrival> a = st.arrivals(1);
    ASSERT_EQ(a.size(), 2);
    EXPECT_TRUE(a[1].byHand);
    // Freeing the device lets the same phone check in another person.
    ASSERT_TRUE(st.freeDevice(a[0].id));
    EXPECT_EQ(st.checkIn(1, 2, "王五", "AAA111", "2026-12-31 19:08:00").outcome, O::CheckedIn);
    // Undoing 张三's arrival leaves entrants 1 and 2 present and lets 张三 check in again; the undone
    // arrival stays in the list.
    ASSERT_TRUE(st.undo(a[0].id));
    EXPECT_EQ(st.present(1), (std::vector<qsizetype>{1, 2}));
    EXPECT_EQ(st.checkIn(1, 0, "张三", "CCC333", "2026-12-31 19:09:00").outcome, O::CheckedIn);
    EXPECT_EQ(st.arrivals(1).size(), 4); // the undone one is still listed

    Session sess;
    sess.activity = 1;
    sess.state = Session::State::Open;
    sess.port = 8123;
    sess.how = byIdAndPhone();
    sess.opened = "2026-12-31 18:30:00";
    ASSERT_TRUE(st.saveSession(sess));
    const Session back = st.session(1);
    EXPECT_EQ(back.state, Session::State::Open);
    EXPECT_EQ(back.port, 8123);
    EXPECT_EQ(back.how, byIdAndPhone());
    // clear empties activity 1's arrivals and session; activity 2's arrival is untouched.
    ASSERT_TRUE(st.clear(1));
    EXPECT_EQ(st.count(1), 0);
    EXPECT_EQ(st.session(1).state, Session::State::None);
    EXPECT_EQ(st.count(2), 1);
}

// ---- the page -------------------------------------------------------------------------------

namespace
{

struct Page {
    // The title carries a script, so tests can see it escaped.
    entrants::EntrantList list = listOf(kGuests);
    std::shared_ptr<const GuestIndex> guests = std::make_shared<GuestIndex>(LineFields(list), byIdAndPhone());
    QByteArray key = newSessionKey();
    QByteArray kiosk = newDeviceCookie();
    std::vector<std::pair<qsizetype, QString>> written;
    Handler handler{
        QStringLiteral("年会<script>alert(1)</script>签到"),
        guests,
        key,
        kiosk,
        [this](qsizetype e, const QString &, const QString &device) {
            for (const auto &w : written)
                if (w.first == e)
                    return CheckinStore::Result{CheckinStore::Outcome::Already, "2026-12-31 19:02:00", {}, {}};
            for (const auto &w : written)
                if (!device.isEmpty() && w.second == device)
                    return CheckinStore::Result{CheckinStore::Outcome::DeviceUsed, {}, {}, {}};
            written.emplace_back(e, device);
            return CheckinStore::Result{CheckinStore::Outcome::CheckedIn, "2026-12-31 19:03:00", {}, {}};
        },
        Limits{1000, 1000, 16}};
    // Every request carries now; tests move it by hand.
    qint64 now = 1'800'000'010;

    Response get(const QByteArray &token, const QByteArray &cookie = {}, const QByteArray &peer = "10.0.0.2")
    {
        // The slot token goes in argument t.
        Request r{"GET", "/", {{"t", token}}, cookie, peer, now};
        return handler.handle(r);
    }
    Response post(const QByteArray &path, QHash<QByteArray, QByteArray> args, const QByteArray &cookie,
                  const QByteArray &peer = "10.0.0.2")
    {
        return handler.handle(Request{"POST", path, std::move(args), cookie, peer, now});
    }
    // The token a phone would read from the screen at now.
    QByteArray token() const { return slotToken(key, slotAt(now)).toLatin1(); }
};

QHash<QByteArray, QByteArray> hiddenOf(const QByteArray &body)
{
    QHash<QByteArray, QByteArray> out;
    // Collects the hidden inputs of a page, whose names are lowercase letters; a later field of
    // the same name replaces an earlier one.
    static const QRegularExpression re(QStringLiteral("type=\"hidden\" name=\"([a-z]+)\" value=\"([^\"]*)\""));
    auto it = re.globalMatch(QString::fromUtf8(body));
    while (it.hasNext()) {
        const auto m = it.next();
        out.insert(m.captured(1).toLatin1(), m.captured(2).toLatin1());
    }
    return out;
}

} // namespace

TEST(CheckinPage, AGuestChecksInFromTheCodeOnTheScreen)
{
    Page p;
    const Response form = p.get(p.token());
    ASSERT_EQ(form.status, 200);
    ASSERT_TRUE(wellFormedCookie(form.setCookie));
    EXPECT_TRUE(form.body.contains("工号"));
    EXPECT_FALSE(form.body.contains("<script>alert")); // the title is escaped
    // The same cookie goes with every later request, as a phone would send it back.
    const QByteArray cookie = form.setCookie;

    auto args = hiddenOf(form.body);
    args["v0"] = "1001";
    args["v1"] = "5678";
    const Response question = p.post("/find", args, cookie);
    ASSERT_EQ(question.status, 200);
    EXPECT_TRUE(QString::fromUtf8(question.body).contains(QStringLiteral("您是 张三（销售部）吗？")));
    EXPECT_FALSE(question.body.contains("1002")); // nothing of anyone else

    // Only the part before /again is read, so just the confirm form's hidden fields are sent.
    const Response done = p.post("/confirm", hiddenOf(question.body.left(question.body.indexOf("/again"))), cookie);
    EXPECT_EQ(done.status, 200);
    EXPECT_TRUE(QString::fromUtf8(done.body).contains(QStringLiteral("签到成功")));
    ASSERT_EQ(p.written.size(), 1u);
    EXPECT_EQ(p.written[0].first, 0);
    // The device recorded is deviceMark of the cookie, not the cookie itself.
    EXPECT_EQ(p.written[0].second, deviceMark(cookie));

    const Response twice = p.post("/confirm", hiddenOf(question.body.left(question.body.indexOf("/again"))), cookie);
    // The second confirm reaches the callback, which answers Already with 19:02.
    EXPECT_TRUE(QString::fromUtf8(twice.body).contains(QStringLiteral("您已于 19:02 签到")));
}

TEST(CheckinPage, WhatIsNotAGuestsOwnCheckInIsRefused)
{
    Page p;
    const Response form = p.get(p.token());
    const QByteArray cookie = form.setCookie;
    auto args = hiddenOf(form.body);

    // A mistyped pair says only that no one matches.
    auto wrong = args;
    wrong["v0"] = "1002";
    wrong["v1"] = "5678";
    const Response miss = p.post("/find", wrong, cookie);
    EXPECT_TRUE(QString::fromUtf8(miss.body).contains(QStringLiteral("没有找到与输入相符的来宾")));
    EXPECT_FALSE(QString::fromUtf8(miss.body).contains(QStringLiteral("李四")));

    // A script in the list comes out as text.
    auto wang = args;
    wang["v0"] = "A1003";
    wang["v1"] = "2222";
    const Response q = p.post("/find", wang, cookie);
    EXPECT_TRUE(q.body.contains("&lt;b&gt;"));
    EXPECT_FALSE(q.body.contains("<b>"));

    // The answer to the question about 张三, moved to 李四 (entrant 1).
    auto zhang = args;
    zhang["v0"] = "1001";
    zhang["v1"] = "5678";
    auto yes = hiddenOf(p.post("/find", zhang, cookie).body);
    // The confirm token was issued for entrant 0, so moving the answer to entrant 1 is refused.
    yes["e"] = "1";
    EXPECT_EQ(p.post("/confirm", yes, cookie).status, 403);

    struct Case {
        const char *what;
        Response r;
        int status;
    } cases[] = {
        {"a photo forwarded a minute later", (p.now += 60, p.get(slotToken(p.key, slotAt(p.now - 60)).toLatin1())),
         403},
        {"no token", p.get({}), 403},
        {"another site's post, without the form's token", p.post("/find", {{"v0", "1001"}, {"v1", "5678"}}, cookie),
         403},
        {"the form from another phone", p.post("/find", zhang, newDeviceCookie()), 403},
        {"no cookie", p.post("/find", zhang, {}), 403},
        {"a made-up cookie", p.post("/find", zhang, "../../etc/passwd"), 403},
        {"a path of the laptop's", p.handler.handle(Request{"GET", "/../../etc/passwd", {}, cookie, "10.0.0.2", p.now}),
         404},
        {"a staff action", p.post("/undo", zhang, cookie), 404},
        {"another method", p.handler.handle(Request{"DELETE", "/", {}, cookie, "10.0.0.2", p.now}), 405},
        {"a wrong kiosk secret", p.handler.handle(Request{"GET", "/", {{"k", "0123"}}, cookie, "10.0.0.2", p.now}),
         403},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.r.status, c.status) << c.what;
    // None of the refused requests wrote an arrival.
    EXPECT_TRUE(p.written.empty());
}

TEST(CheckinPage, OnePhoneOnePersonButTheLaptopsOwnPageChecksInAnyone)
{
    Page p;
    const QByteArray cookie = p.get(p.token()).setCookie;
    auto checkIn = [&](const QByteArray &id, const QByteArray &digits, const QByteArray &kiosk) {
        QHash<QByteArray, QByteArray> a = hiddenOf(
            kiosk.isEmpty() ? p.get(p.token(), cookie).body
                            : p.handler.handle(Request{"GET", "/", {{"k", kiosk}}, cookie, "127.0.0.1", p.now}).body);
        a["v0"] = id;
        a["v1"] = digits;
        const Response q = p.post("/find", a, cookie);
        return p.post("/confirm", hiddenOf(q.body.left(q.body.indexOf("/again"))), cookie);
    };
    EXPECT_EQ(checkIn("1001", "5678", {}).status, 200);
    // The phone has already checked in 张三, so it cannot check in 李四.
    EXPECT_EQ(checkIn("1002", "1111", {}).status, 403); // a colleague at home
    EXPECT_EQ(checkIn("1002", "1111", p.kiosk).status, 200);
    EXPECT_EQ(checkIn("A1003", "2222", p.kiosk).status, 200);
    ASSERT_EQ(p.written.size(), 3u);
    // The kiosk's check-in records no device, so the one-person-per-device rule does not hold it
    // back.
    EXPECT_TRUE(p.written[1].second.isEmpty());
}

TEST(CheckinPage, GuessingAndFloodsFromOneAddressAreSlowedDown)
{
    entrants::EntrantList list = listOf(kGuests);
    auto guests = std::make_shared<GuestIndex>(LineFields(list), byIdAndPhone());
    const QByteArray key = newSessionKey();
    Handler h(
        QStringLiteral("签到"), guests, key, {},
        [](qsizetype, const QString &, const QString &) { return CheckinStore::Result{}; }, Limits{30, 5, 8});
    const qint64 now = 1'800'000'000;
    const QByteArray cookie = newDeviceCookie();
    QHash<QByteArray, QByteArray> a{
        {"i", QByteArray::number(now)}, {"f", formToken(key, cookie, now).toLatin1()}, {"v0", "1001"}, {"v1", "0000"}};
    int refused = 0;
    // Eight guesses from one address, at one instant.
    for (int i = 0; i < 8; ++i)
        refused += h.handle(Request{"POST", "/find", a, cookie, "10.0.0.9", now}).status == 429;
    EXPECT_EQ(refused, 3);                                                                      // five guesses a minute
    EXPECT_EQ(h.handle(Request{"POST", "/find", a, cookie, "10.0.0.10", now}).status, 200);     // his neighbour
    EXPECT_EQ(h.handle(Request{"POST", "/find", a, cookie, "10.0.0.9", now + 60}).status, 200); // a minute on
}

TEST(CheckinQr, CodesHoldTheirText)
{
    // Read back as a phone would, by an independent decoder (zbar).
    const QString text = QStringLiteral("http://192.168.1.20:8080/?t=0123456789ab");
    const QImage img = qrImage(text);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), img.height());
    QTemporaryDir dir;
    const QString png = dir.filePath("code.png");
    // Scaled eight times, so each module is several pixels for zbarimg.
    ASSERT_TRUE(img.scaled(img.width() * 8, img.height() * 8).save(png));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    ASSERT_TRUE(zbar.waitForFinished(30000)) << "zbarimg (zbar-tools) is needed";
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), text);
    // In a Wi-Fi code, semicolons, colons and backslashes are escaped with a backslash.
    EXPECT_EQ(wifiText(QStringLiteral("年会;Wi-Fi"), QStringLiteral("p:a\\ss")),
              QStringLiteral("WIFI:T:WPA;S:年会\\;Wi-Fi;P:p\\:a\\\\ss;;"));
    // An open network is written T:nopass, with no P field.
    EXPECT_EQ(wifiText(QStringLiteral("Open"), {}), QStringLiteral("WIFI:T:nopass;S:Open;;"));
}

TEST(CheckinGuests, AListFromASpreadsheetIsAskedByItsColumns)
{
    // The sheet's other columns are kept beside the list; the hall's line is only the name.
    QTemporaryDir dir;
    const QString path = dir.filePath("pl.txt");
    ASSERT_TRUE(testutil::writeFile(path, platform::toAnsi(QStringLiteral("张三\r\n李四\r\n"))));
    listcolumns::Columns cols;
    cols.names = {QStringLiteral("姓名"), QStringLiteral("工号"), QStringLiteral("部门"), QStringLiteral("手机")};
    // Each row starts with the list's line, then one cell per column name.
    cols.rows = {{QStringLiteral("张三"), QStringLiteral("张三"), QStringLiteral("E01"), QStringLiteral("销售部"),
                  QStringLiteral("13812345678")},
                 {QStringLiteral("李四"), QStringLiteral("李四"), QStringLiteral("E02"), QStringLiteral("管理层"),
                  QStringLiteral("13900001111")}};
    QString error;
    ASSERT_TRUE(listcolumns::write(path, cols, &error)) << error.toStdString();
    entrants::EntrantList list;
    ASSERT_EQ(list.load(path), entrants::EntrantList::Load::Loaded);
    QStringList names;
    std::vector<QStringList> cells;
    ASSERT_TRUE(entrants::keptCells(list, path, &names, &cells));
    const SheetFields fields(list, names, cells);
    EXPECT_EQ(fields.fieldNames(), cols.names);
    IdentifyBy how;
    // Here the sheet's columns are the fields: 1 is 姓名, 2 工号, 3 部门, 4 手机.
    how.keys = {Key{2, 0, QStringLiteral("工号")}, Key{4, 4, QStringLiteral("手机号后四位")}};
    how.nameField = 1;
    how.detailField = 3;
    const GuestIndex idx(fields, how);
    // Lowercase e02 finds E02.
    const GuestIndex::Match m = idx.find({QStringLiteral("e02"), QStringLiteral("1111")});
    ASSERT_EQ(m.found, GuestIndex::Found::One);
    EXPECT_EQ(idx.shown(m.entrant), QStringLiteral("李四（管理层）"));
}
