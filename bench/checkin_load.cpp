// Check-in under load, on the loopback interface: the page served by a program process of its
// own, guests checking in from many concurrent clients (each a phone of its own: its own
// cookie), every answer timed. Then the database is read back: every guest whose phone was told
// "签到成功" must be in it, and none twice. With --kill-after N the serving process is killed
// (SIGKILL) after N confirmed check-ins, as a crash would end it.
//
//   checkin_load [--guests 1000] [--clients 50] [--kill-after N]
//
// Prints the time for all, the median and 99th percentile answer times; exits 1 when a
// confirmed check-in is missing or doubled. All clients share the address 127.0.0.1, so the
// per-address limits that protect the page in a hall are raised here.
#include "checkin/Desk.h"
#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{

// Connects to the loopback port, sends the raw request and gathers the reply. It gives up with an
// empty reply if no connection is made within 5 s. ok is set only when the reply starts with an
// HTTP/1.x status line.
QByteArray exchange(quint16 port, const QByteArray &raw, bool *ok)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    *ok = false;
    if (!s.waitForConnected(5000))
        return {};
    s.write(raw);
    QByteArray out;
    // The requests ask for Connection: close, so reading goes on until the server closes the
    // socket or sends nothing for 10 s.
    while (s.waitForReadyRead(10000))
        out += s.readAll();
    out += s.readAll();
    *ok = out.startsWith("HTTP/1.");
    return out;
}

// Collects the name and value of each hidden input whose name is lowercase letters. Only the part
// before the first "/again" is searched, so fields after that point never come back.
QHash<QByteArray, QByteArray> hiddenOf(const QByteArray &reply)
{
    QHash<QByteArray, QByteArray> out;
    static const QRegularExpression re(QStringLiteral("type=\"hidden\" name=\"([a-z]+)\" value=\"([^\"]*)\""));
    const qsizetype until = reply.indexOf("/again");
    auto it = re.globalMatch(QString::fromUtf8(until < 0 ? reply : reply.left(until)));
    while (it.hasNext()) {
        const auto m = it.next();
        out.insert(m.captured(1).toLatin1(), m.captured(2).toLatin1());
    }
    return out;
}

// Builds a raw HTTP/1.1 POST from the form, url-encoded in the hash's order. It carries the
// client's device cookie and a Content-Length counted in bytes of the encoded body.
QByteArray post(const QByteArray &path, const QHash<QByteArray, QByteArray> &form, const QByteArray &cookie)
{
    QUrlQuery q;
    for (auto it = form.cbegin(); it != form.cend(); ++it)
        q.addQueryItem(QString::fromUtf8(it.key()), QString::fromUtf8(it.value()));
    const QByteArray body = q.toString(QUrl::FullyEncoded).toUtf8();
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nCookie: clwin_device=" +
           cookie + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// For example, i = 7 gives "100007 来宾7 部门7 13800000007". The first column and the phone's last
// four digits are what each client sends back to identify itself.
QString guestLine(int i)
{
    return QStringLiteral("%1 来宾%2 部门%3 138%4").arg(100000 + i).arg(i).arg(i % 17).arg(i, 8, 10, QChar('0'));
}

// The serving process: the program's check-in on activity 1 of `folder`, its port written to
// `portFile`, until it is killed.
int serve(const QString &folder, const QString &portFile)
{
    platform::setProgramFolder(folder);
    store::Database db;
    if (!store::connectWorkingDatabase(db))
        return 2;
    checkin::Desk desk(&db, folder + "/win.mdb");
    desk.setBind(QHostAddress::LocalHost);
    // The limits are raised because every client comes from one address.
    desk.setLimits(checkin::Limits{1 << 30, 1 << 30, 4096});
    desk.setServerOptions(1024, 15);
    checkin::IdentifyBy how;
    how.keys = {{1, 0, QStringLiteral("工号")}, {4, 4, QStringLiteral("手机号后四位")}};
    how.nameField = 2;
    QString error;
    if (!desk.open(1, how, 0, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    QFile f(portFile);
    if (!f.open(QIODevice::WriteOnly))
        return 4;
    // The port file holds "<port> <token>", where the token is the t item of the service's
    // address. It is written only after the desk has opened, so its appearance tells main that the
    // server is ready.
    f.write(QByteArray::number(desk.service()->port()) + ' ' +
            QUrlQuery(QUrl(desk.service()->address("127.0.0.1", QDateTime::currentSecsSinceEpoch())))
                .queryItemValue("t")
                .toLatin1());
    f.close();
    // Runs until the parent kills this process.
    return QCoreApplication::exec();
}

// Picks by nearest rank on a sorted copy, at index floor(p·n) capped at n−1. With 1000 answers, p
// = 0.99 picks index 990 and p = 0.5 picks index 500. No answers gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The same executable, run with --serve, becomes the serving process.
    if (args.size() == 4 && args[1] == "--serve")
        return serve(args[2], args[3]);
    // Reads the value after the option's name. It falls back when the name is absent or nothing
    // follows it; a non-number reads as 0.
    auto option = [&](const QString &name, int fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int guests = option("--guests", 1000), clients = option("--clients", 50),
              killAfter = option("--kill-after", 0);

    QTemporaryDir dir;
    const QString folder = dir.path();
    QFile::copy(QStringLiteral(CLWIN_APP_DIR) + "/ini.mdb", folder + "/win.mdb");
    QByteArray list;
    for (int i = 0; i < guests; ++i)
        list += platform::toAnsi(guestLine(i)) + "\r\n";
    QFile lf(folder + "/来宾.txt");
    if (!lf.open(QIODevice::WriteOnly) || lf.write(list) != list.size())
        return 2;
    lf.close();
    {
        platform::setProgramFolder(folder);
        store::Database db;
        if (!store::connectWorkingDatabase(db))
            return 2;
        store::Query q(&db);
        store::upgradeSchema(q);
        // Activity 1, the one the server opens, takes its entrants from the guest file.
        q.setSql("update w_bingo set PersonList=:p where id=1");
        q.setParam("p", folder + "/来宾.txt");
        if (!q.execSql())
            return 2;
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(app.applicationFilePath(), {"--serve", folder, folder + "/port"});
    QElapsedTimer wait;
    wait.start();
    // If the port file never shows within 30 s, opening it below fails and the run exits with 5.
    // The 100 ms pause gives the server time to finish writing it.
    while (!QFile::exists(folder + "/port") && wait.elapsed() < 30000)
        QThread::msleep(50);
    QThread::msleep(100);
    QFile pf(folder + "/port");
    if (!pf.open(QIODevice::ReadOnly))
        return 5;
    const QList<QByteArray> portAndToken = pf.readAll().split(' ');
    // A missing or unreadable port reads as 0, and every exchange then fails to connect.
    const quint16 port = quint16(portAndToken.value(0).toUInt());
    const QByteArray token = portAndToken.value(1);

    // next hands out guest numbers by atomic post-increment, so each guest is taken by one client
    // only.
    std::atomic<int> next{0}, confirmedCount{0};
    std::atomic<bool> killed{false};
    std::mutex m;
    std::vector<double> answers; // ms per request
    std::vector<int> confirmed;  // guests whose phone was told 签到成功
    int failures = 0;
    QElapsedTimer all;
    all.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            // A client stops when the numbers run out or once the server has been killed.
            for (int i; (i = next++) < guests && !killed;) {
                QElapsedTimer t;
                bool ok = false;
                std::vector<double> mine;
                t.start();
                const QByteArray form = exchange(
                    port, "GET /?t=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &ok);
                mine.push_back(double(t.nsecsElapsed()) / 1e6);
                // The device cookie is searched for anywhere in the form's reply. If none is
                // found, an empty cookie is sent.
                const QByteArray cookie = QRegularExpression("clwin_device=([0-9a-f]{32})")
                                              .match(QString::fromLatin1(form))
                                              .captured(1)
                                              .toLatin1();
                auto a = hiddenOf(form);
                // The two key fields take the worked values of guestLine. For i = 12345 these are
                // "112345" and "2345", the last four digits of 13800012345.
                a["v0"] = QByteArray::number(100000 + i);
                a["v1"] = QByteArray::number(i % 10000).rightJustified(4, '0');
                t.restart();
                // Each step runs only when the one before it succeeded. A skipped step still adds
                // its time to the answers.
                const QByteArray question = ok ? exchange(port, post("/find", a, cookie), &ok) : QByteArray();
                mine.push_back(double(t.nsecsElapsed()) / 1e6);
                t.restart();
                const QByteArray done =
                    ok ? exchange(port, post("/confirm", hiddenOf(question), cookie), &ok) : QByteArray();
                mine.push_back(double(t.nsecsElapsed()) / 1e6);
                const bool success = ok && QString::fromUtf8(done).contains(QStringLiteral("签到成功"));
                // One lock guards answers, confirmed and failures, which all the client threads
                // share.
                std::lock_guard lock(m);
                answers.insert(answers.end(), mine.begin(), mine.end());
                if (success) {
                    confirmed.push_back(i);
                    // The count reaches killAfter once; the exchange makes sure the SIGKILL is
                    // sent only once.
                    if (killAfter > 0 && ++confirmedCount == killAfter && !killed.exchange(true))
                        ::kill(pid_t(server.processId()), SIGKILL);
                } else if (!killed) {
                    ++failures;
                }
            }
        });
    for (auto &t : threads)
        t.join();
    const double seconds = double(all.nsecsElapsed()) / 1e9;
    if (!killed)
        server.kill();
    server.waitForFinished();

    // What the database holds, read after the server is gone.
    platform::setProgramFolder(folder);
    store::Database db;
    store::connectWorkingDatabase(db);
    store::Query q(&db);
    // Groups the active check-ins of activity 1 by guest. A group with n > 1 is a guest stored
    // twice.
    q.setSql("select entrant, count(*) as n from w_checkin where mid=1 and undone=0 group by entrant");
    std::set<int> stored;
    int doubled = 0;
    if (q.open())
        for (; !q.eof(); q.next()) {
            stored.insert(q.fieldInt("entrant"));
            doubled += q.fieldInt("n") > 1;
        }
    int lost = 0;
    // A guest is lost when it was confirmed to its client but has no row in the database.
    for (int g : confirmed)
        lost += !stored.count(g);
    std::printf("%d guests, %d clients%s: %zu confirmed in %.1f s; answers: median %.1f ms, p99 %.1f ms; "
                "in the database %zu, lost %d, twice %d, failed %d\n",
                guests, clients, killed ? " (server killed)" : "", confirmed.size(), seconds, percentile(answers, 0.5),
                percentile(answers, 0.99), stored.size(), lost, doubled, failures);
    // After a kill, only lost and doubled check-ins decide the result. Otherwise every guest must
    // also be confirmed with no failure.
    const bool sound = lost == 0 && doubled == 0 && (killed || (failures == 0 && int(confirmed.size()) == guests));
    return sound ? 0 : 1;
}
