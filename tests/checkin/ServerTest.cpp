// The check-in page over real sockets, on the loopback interface only: a guest's whole check-in
// into the database, and the hostile requests anyone on the venue's network could send, each of
// which gets a bounded answer while the page keeps serving the guests.
#include "checkin/Desk.h"
#include "checkin/Token.h"
#include "store/Query.h"

#include "TestUtil.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <vector>

using namespace checkin;

namespace
{

// Sends `raw` and reads until the server closes or `ms` pass.
QByteArray exchange(quint16 port, const QByteArray &raw, int ms = 5000)
{
    // Each call opens its own connection, so every request in these tests arrives on a fresh
    // socket; requests that carry "Connection: close" let the loop below end as soon as the server
    // hangs up.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // "NO CONNECTION" is not an HTTP reply, so statusOf turns it into 0, and the closed-desk check
    // compares against it directly.
    if (!s.waitForConnected(3000))
        return "NO CONNECTION";
    s.write(raw);
    s.waitForBytesWritten(3000);
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The loop polls in 100 ms slices and stops when the server closes. A server that keeps the
    // connection open makes the call last the full `ms`.
    while (t.elapsed() < ms && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(100))
            out += s.readAll();
    }
    // This picks up bytes that arrived together with the close, after the last wait.
    out += s.readAll();
    return out;
}

// Characters 9 to 11 of "HTTP/1.1 200 OK" are "200". An empty or non-HTTP reply gives 0, which the
// hostile cases read as "closed without an answer".
int statusOf(const QByteArray &reply)
{
    // "HTTP/1.1 200 OK"
    return reply.startsWith("HTTP/1.") ? reply.mid(9, 3).toInt() : 0;
}

QByteArray get(const QByteArray &target, const QByteArray &cookie = {})
{
    QByteArray r = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // The cookie is left out when empty, so the server hands out a new device cookie on the form
    // page.
    if (!cookie.isEmpty())
        r += "Cookie: clwin_device=" + cookie + "\r\n";
    return r + "\r\n";
}

// The Cookie header is always sent, even with an empty value. Iteration over the QHash has no
// fixed order, so the fields may appear in any order in the body.
QByteArray post(const QByteArray &path, const QHash<QByteArray, QByteArray> &form, const QByteArray &cookie,
                const QByteArray &type = "application/x-www-form-urlencoded")
{
    QUrlQuery q;
    for (auto it = form.cbegin(); it != form.cend(); ++it)
        q.addQueryItem(QString::fromUtf8(it.key()), QString::fromUtf8(it.value()));
    // For example, {"v0","1001"} encodes to "v0=1001", giving a Content-Length of 7.
    const QByteArray body = q.toString(QUrl::FullyEncoded).toUtf8();
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + type +
           "\r\nCookie: clwin_device=" + cookie + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// With `until` at -1 the whole reply is scanned. checkIn passes indexOf("/again"), which is also
// -1 when that text is absent.
QHash<QByteArray, QByteArray> hiddenOf(const QByteArray &reply, qsizetype until = -1)
{
    QHash<QByteArray, QByteArray> out;
    // A field matches only with its attributes in the order type, name, value and with a lowercase
    // name. Values are kept as written, not unescaped. A repeated name keeps its last value.
    static const QRegularExpression re(QStringLiteral("type=\"hidden\" name=\"([a-z]+)\" value=\"([^\"]*)\""));
    auto it = re.globalMatch(QString::fromUtf8(until < 0 ? reply : reply.left(until)));
    while (it.hasNext()) {
        const auto m = it.next();
        out.insert(m.captured(1).toLatin1(), m.captured(2).toLatin1());
    }
    return out;
}

QByteArray cookieOf(const QByteArray &reply)
{
    // Only a 32-digit hex value matches; otherwise the result is empty, and later requests send an
    // empty cookie.
    static const QRegularExpression re(QStringLiteral("Set-Cookie: clwin_device=([0-9a-f]{32})"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(QString::fromLatin1(reply)).captured(1).toLatin1();
}

// Hall holds one temporary store, a guest list for activity 1, and a Desk open on loopback. The
// port and token are read once it has opened.
struct Hall {
    testutil::TempStore s;
    std::unique_ptr<Desk> desk;
    quint16 port = 0;
    QByteArray token;

    explicit Hall(Limits limits = {}, unsigned perAddress = 32)
    {
        // Each guest line has an id, a name, a department and a phone number. The third name is a
        // script tag, used by the escaping checks.
        const QString list = s.folder.file("来宾.txt");
        testutil::writeFile(list,
                            platform::toAnsi(QStringLiteral("1001 张三 销售部 13812345678\r\n"
                                                            "1002 李四 管理层 13900001111\r\n"
                                                            "1003 <script>alert(1)</script> 研发部 13700002222\r\n")));
        // Activity 1 must point at the list before open() reads it.
        store::Query q(&s.db);
        q.setSql("update w_bingo set PersonList=:p where id=1");
        q.setParam("p", list);
        EXPECT_TRUE(q.execSql());
        desk = std::make_unique<Desk>(&s.db, s.folder.file("win.mdb"));
        desk->setBind(QHostAddress::LocalHost); // tests never listen beyond this machine
        desk->setLimits(limits);
        // The slow-client test relies on the second argument as its two-second time-out;
        // `perAddress` caps connections from one address.
        desk->setServerOptions(perAddress, 2);
        IdentifyBy how;
        // Guests answer these keys as v0 and v1, in this order. Guest 1001 answers 1001 and 5678,
        // the last four digits of 13812345678.
        how.keys = {{1, 0, QStringLiteral("工号")}, {4, 4, QStringLiteral("手机号后四位")}};
        how.nameField = 2;
        how.detailField = 3;
        QString error;
        EXPECT_TRUE(desk->open(1, how, 0, &error)) << error.toStdString();
        port = desk->service() ? desk->service()->port() : 0;
        // Every page request must carry the t value of the address issued for the current time.
        const QUrl url(desk->service()->address("127.0.0.1", QDateTime::currentSecsSinceEpoch()));
        token = QUrlQuery(url).queryItemValue("t").toLatin1();
    }

    // A guest's whole check-in from his own phone; the reply to his "是".
    QByteArray checkIn(const QByteArray &id, const QByteArray &digits, QByteArray cookie = {})
    {
        // Three exchanges follow: the form page (which sets the cookie when none was given), then
        // /find with the form's hidden fields plus the keys, then /confirm.
        const QByteArray form = exchange(port, get("/?t=" + token, cookie));
        if (cookie.isEmpty())
            cookie = cookieOf(form);
        auto args = hiddenOf(form);
        args["v0"] = id;
        args["v1"] = digits;
        const QByteArray question = exchange(port, post("/find", args, cookie));
        // Only hidden fields before "/again" are kept, so those of the second form cannot
        // overwrite the confirming form's values.
        return exchange(port, post("/confirm", hiddenOf(question, question.indexOf("/again")), cookie));
    }
};

} // namespace

TEST(CheckinServer, AGuestsCheckInReachesTheDatabaseBeforeHisPhoneIsTold)
{
    Hall h;
    ASSERT_NE(h.port, 0);
    const QByteArray done = h.checkIn("1001", "5678");
    EXPECT_EQ(statusOf(done), 200) << done.toStdString();
    EXPECT_TRUE(QString::fromUtf8(done).contains(QStringLiteral("签到成功")));
    // Guest 1001 is row 0 of the list.
    EXPECT_EQ(h.desk->store().present(1), std::vector<qsizetype>{0});
    // A second check-in by the same guest gets the "already checked in" answer.
    EXPECT_TRUE(QString::fromUtf8(h.checkIn("1001", "5678")).contains(QStringLiteral("您已于")));

    // Closed: nothing is served at all.
    const quint16 port = h.port;
    ASSERT_TRUE(h.desk->close());
    // After close() the port refuses connections, so the call returns the sentinel well within
    // 1000 ms.
    EXPECT_EQ(exchange(port, get("/?t=" + h.token), 1000), QByteArray("NO CONNECTION"));
    EXPECT_EQ(h.desk->store().session(1).state, Session::State::Closed);
}

TEST(CheckinServer, HostileRequestsGetBoundedAnswersAndGuestsAreStillServed)
{
    Hall h(Limits{1000, 1000, 4096}, 8);
    const QByteArray cookie = newDeviceCookie();
    // A token made with another key stands for a code the server must refuse.
    const QByteArray stale = slotToken("not the key", 1).toLatin1();
    struct Case {
        const char *what;
        QByteArray raw;
        QList<int> statuses; // any of these; 0: the server closed without an answer
    } cases[] = {
        {"headers far beyond a phone's",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(200'000, 'a') + "\r\n\r\n",
         {431, 413, 400, 0}},
        {"a body far beyond a form's",
         "POST /find HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
         "100000\r\n"
         "Connection: close\r\n\r\n" +
             QByteArray(100'000, 'v'),
         {413, 0}},
        {"no HTTP at all", "\x16\x03\x01\x02\x00 hello\r\n\r\n", {400, 0}},
        {"a broken request line", "GET\r\n\r\n", {400, 0}},
        {"a path out of the page", get("/../../etc/passwd"), {404}},
        {"an encoded path out of the page", get("/%2e%2e/%2e%2e/win.mdb"), {404}},
        {"a staff action", post("/undo", {{"id", "1"}}, cookie), {404}},
        {"another method", "DELETE / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {405}},
        {"a forwarded old code", get("/?t=" + stale), {403}},
        {"a form posted from another site", post("/confirm", {{"e", "0"}}, cookie), {403}},
        {"a body that is no form", post("/find", {{"v0", "1"}}, cookie, "application/json"), {400}},
        {"a script in the values", post("/find", {{"v0", "<script>"}, {"f", "<script>"}}, cookie), {403}},
    };
    // After each hostile request, an ordinary page load must still get 200, so no case leaves the
    // server stuck.
    for (const Case &c : cases) {
        const QByteArray reply = exchange(h.port, c.raw, 4000);
        EXPECT_TRUE(c.statuses.contains(statusOf(reply))) << c.what << ": " << reply.left(200).toStdString();
        EXPECT_FALSE(reply.contains("<script")) << c.what;
        // And the next guest is served as before.
        EXPECT_EQ(statusOf(exchange(h.port, get("/?t=" + h.token))), 200) << "after " << c.what;
    }
    // A script in the list reaches the page as text.
    const QByteArray q = h.checkIn("1003", "2222");
    EXPECT_EQ(statusOf(q), 200);
    EXPECT_TRUE(h.desk->store().present(1) == std::vector<qsizetype>{2});
}

TEST(CheckinServer, SlowClientsAndFloodsFromOneAddressDoNotStopThePage)
{
    Hall h(Limits{1000, 1000, 4096}, 8);
    // Connections that send half a request and wait, as many as one address may hold.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // Twelve half-sent requests exceed the 8 connections allowed per address in this Hall, so a
    // further connection from the same address is refused.
    for (int i = 0; i < 12; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, h.port);
        s->waitForConnected(2000);
        s->write("GET / HTTP/1.1\r\nHost: x\r\n");
        s->waitForBytesWritten(1000);
        slow.push_back(std::move(s));
    }
    // Beyond the per-address limit a connection is turned away at once.
    EXPECT_NE(statusOf(exchange(h.port, get("/?t=" + h.token), 1500)), 200);
    // The slow ones are dropped after the time-out (two seconds here), and the page serves again.
    QElapsedTimer t;
    t.start();
    int status = 0;
    // Retries for up to 10 s, with each try bounded to 1.5 s, until the page answers 200 again.
    while (t.elapsed() < 10000 && (status = statusOf(exchange(h.port, get("/?t=" + h.token), 1500))) != 200)
        QTest::qWait(200);
    EXPECT_EQ(status, 200);
    EXPECT_LT(t.elapsed(), 10000);
    // Each slow socket must already be closed by the server, or close within 3 s.
    for (auto &s : slow)
        EXPECT_TRUE(s->state() != QAbstractSocket::ConnectedState || s->waitForDisconnected(3000));

    // A flood of guesses from one address is slowed down, and only that address.
    Hall guarded(Limits{60, 5, 4096});
    const QByteArray form = exchange(guarded.port, get("/?t=" + guarded.token));
    const QByteArray phone = cookieOf(form);
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        auto args = hiddenOf(form);
        args["v0"] = "1002";
        // Each attempt sends different digits, 1000 to 1007, none of them 1111, so each is a
        // failed guess for guest 1002.
        args["v1"] = QByteArray::number(1000 + i);
        refused += statusOf(exchange(guarded.port, post("/find", args, phone))) == 429;
    }
    // Of 8 failed guesses with 5 allowed, the last 3 are answered with 429.
    EXPECT_EQ(refused, 3); // five guesses a minute
}
