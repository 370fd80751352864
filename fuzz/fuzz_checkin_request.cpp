// The check-in page's answer to any request a phone (or anyone on the venue's network) can send:
// lines "METHOD", "PATH", "COOKIE", then "name=value" pairs. "@T", "@F" and "@C" in a value stand
// for a valid code token, form token and answer token, so the fuzzer reaches past them.
#include "FuzzCheck.h"
#include "checkin/Handler.h"
#include "checkin/Token.h"
#include "entrants/AnsiLines.h"
#include "platform/Ansi.h"

#include <QCoreApplication>

namespace
{

struct Fixture {
    entrants::EntrantList list;
    std::shared_ptr<const checkin::GuestIndex> guests;
    QByteArray key = checkin::newSessionKey();
    std::unique_ptr<checkin::Handler> handler;
    Fixture()
    {
        list.setContent(platform::toAnsi(QStringLiteral("1001 张三 销售部 13812345678\r\n"
                                                        "1002 <script>x</script> 管理层 13900001111\r\n"
                                                        "1003 王五 研发部 13700002222\r\n")));
        checkin::IdentifyBy how;
        how.keys = {{1, 0, QStringLiteral("工号")}, {4, 4, QStringLiteral("手机号后四位")}};
        how.nameField = 2;
        how.detailField = 3;
        guests = std::make_shared<const checkin::GuestIndex>(checkin::LineFields(list), how);
        handler = std::make_unique<checkin::Handler>(
            QStringLiteral("签到"), guests, key, checkin::newDeviceCookie(),
            [this](qsizetype e, const QString &, const QString &) {
                FUZZ_CHECK(e >= 0 && e < guests->size());
                return checkin::CheckinStore::Result{
                    checkin::CheckinStore::Outcome::CheckedIn, "2026-12-31 19:00:00", {}, {}};
            },
            checkin::Limits{1 << 30, 1 << 30, 64});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static Fixture f;
    const QList<QByteArray> lines = fuzzBytes(data, size).split('\n');
    checkin::Request r;
    r.method = lines.value(0);
    r.path = lines.value(1);
    r.cookie = lines.value(2);
    r.peer = "10.0.0.1";
    r.now = 1'800'000'000;
    const qint64 entrant = 0;
    for (qsizetype i = 3; i < lines.size() && i < 40; ++i) {
        const qsizetype eq = lines[i].indexOf('=');
        QByteArray name = lines[i].left(eq < 0 ? lines[i].size() : eq),
                   value = eq < 0 ? QByteArray() : lines[i].mid(eq + 1);
        if (value == "@T")
            value = checkin::slotToken(f.key, checkin::slotAt(r.now)).toLatin1();
        else if (value == "@F")
            value = checkin::formToken(f.key, r.cookie, r.now - 10).toLatin1();
        else if (value == "@C")
            value = checkin::confirmToken(f.key, r.cookie, entrant, r.now - 10).toLatin1();
        r.args.insert(name, value);
    }
    const checkin::Response out = f.handler->handle(r);
    static const int known[] = {200, 403, 404, 405, 429, 503};
    FUZZ_CHECK(std::find(std::begin(known), std::end(known), out.status) != std::end(known));
    // Nothing of the request or the list reaches the page as markup.
    FUZZ_CHECK(!out.body.contains("<script"));
    FUZZ_CHECK(out.setCookie.isEmpty() || checkin::wellFormedCookie(out.setCookie));
    return 0;
}
