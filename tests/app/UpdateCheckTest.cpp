// The update check's parts without windows: the reply rule, the updater's command line, and the
// request against servers on loopback that answer well, badly or with hostile intent.
#include "TestUtil.h"
#include "TinyServer.h"
#include "app/UpdateCheck.h"

#include <QElapsedTimer>
#include <QPointer>

using namespace app;

TEST(UpdateCheck, BodyLineRule)
{
    const struct {
        QByteArray body;
        QString version;
    } cases[] = {
        {"8.2", "8.2"},       {"8.2\r\n", "8.2"},  {"8.2\n", "8.2"},  {"8.2\r", "8.2"},
        {"8.2 ", "8.2 "},     {"8.3", "8.3"},      {"", ""},          {"8.3\r\nmore", ""},
        {"8.3\n\n", ""},      {"\r\n", ""},        {"10.0b2", "10.0b2"},
        // What is no version counts as no answer: a page's HTML, a long line, other signs.
        {"<html><head><title>Login</title></head><body>sign in</body></html>", ""},
        {QByteArray(200 * 1024, '9'), ""},
        {"8.3;rm -rf /", ""},
        {"beta", ""},
        {"\xb0\xe6\xb1\xbe", ""}, // 版本 in GBK
    };
    for (const auto &c : cases)
        EXPECT_EQ(versionFromBody(c.body), c.version) << c.body.left(80).constData();
}

TEST(UpdateCheck, CommandLineAndPrompt)
{
    EXPECT_EQ(updaterCommandLine("/opt/clwin/liveupdate1.exe", "8.3", {"a", "b"}),
              "/opt/clwin/liveupdate1.exe 8.3 8.2 a b");
    EXPECT_EQ(updatePromptText("http://example.invalid/"),
              "软件有新版本可用，请到澄朗网站下载更新\r下载地址：http://example.invalid/");
}

TEST(UpdateCheck, FetchAgainstLocalServer)
{
    TinyServer ok(TinyServer::Reply, "200 OK", "8.3\r\n");
    EXPECT_EQ(fetchServerVersion(ok.address()), "8.3");
    EXPECT_TRUE(ok.request().startsWith("GET /clwin/LiveVer.txt HTTP/1.1\r\n"));

    TinyServer notFound(TinyServer::Reply, "404 Not Found", "8.3");
    EXPECT_EQ(fetchServerVersion(notFound.address()), "");

    TinyServer twoLines(TinyServer::Reply, "200 OK", "8.3\r\nnews");
    EXPECT_EQ(fetchServerVersion(twoLines.address()), "");

    TinyServer hang(TinyServer::Hang);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(fetchServerVersion(hang.address(), 300), "");
    EXPECT_LT(t.elapsed(), 5000);

    quint16 closedPort;
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        closedPort = s.serverPort();
    }
    EXPECT_EQ(fetchServerVersion(QString("127.0.0.1:%1").arg(closedPort)), "");
    EXPECT_EQ(fetchServerVersion(""), "");
}

namespace {

// Writes without end while the client reads; counts what it got rid of.
TinyServer::Handler endlessBody(qint64 *written)
{
    return [written](QTcpSocket *s) {
        s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n8.3");
        const QByteArray chunk(64 * 1024, '3');
        auto more = [s, chunk, written] {
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * chunk.size())
                *written += s->write(chunk);
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        more();
    };
}

// Sends the reply one byte at a time, each after `gapMs`.
TinyServer::Handler trickle(QByteArray reply, int gapMs)
{
    return [reply, gapMs](QTcpSocket *s) {
        auto *timer = new QTimer(s);
        auto *pos = new int(0);
        QObject::connect(timer, &QObject::destroyed, [pos] { delete pos; });
        QObject::connect(timer, &QTimer::timeout, s, [s, reply, pos] {
            if (*pos < reply.size())
                s->write(reply.mid((*pos)++, 1));
        });
        timer->start(gapMs);
    };
}

TinyServer::Handler redirectTo(const QString &url)
{
    return [url](QTcpSocket *s) {
        s->write("HTTP/1.1 302 Found\r\nLocation: " + url.toLatin1() +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
    };
}

} // namespace

TEST(UpdateCheck, EndlessBodyIsCutOffAfterAFewKilobytes)
{
    qint64 written = 0;
    TinyServer server(endlessBody(&written));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(fetchServerVersion(server.address(), 4000), "");
    // The check gives up as soon as the reply is too long for a version, not at its time limit,
    // and what the server managed to send is what the socket buffers hold, not a stream of gigabytes.
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_LT(written, qint64(64) << 20);
}

TEST(UpdateCheck, WholeCheckEndsInTimeHoweverSlowlyTheServerAnswers)
{
    const int limitMs = 800;
    const struct {
        const char *name;
        TinyServer::Handler handler;
    } cases[] = {
        {"no answer at all", [](QTcpSocket *) {}},
        {"one byte now and then",
         trickle("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n8.3", 120)},
        {"header at once, then the body a byte at a time",
         [](QTcpSocket *s) {
             s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
             trickle(QByteArray(1000, ' '), 120)(s);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TinyServer server(c.handler);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(fetchServerVersion(server.address(), limitMs), "");
        // The read time-out restarts with every byte; the check as a whole must not.
        EXPECT_LT(t.elapsed(), limitMs + 700);
    }
}

TEST(UpdateCheck, RedirectsAreFollowedOnlyOnTheSameServer)
{
    TinyServer elsewhere(TinyServer::Reply, "200 OK", "8.3");
    TinyServer away(redirectTo(QString("http://%1/clwin/LiveVer.txt").arg(elsewhere.address())));
    EXPECT_EQ(fetchServerVersion(away.address(), 3000), "");
    EXPECT_EQ(elsewhere.connections(), 0);

    // A move on the same server is fine.
    int asked = 0;
    TinyServer moved([&asked](QTcpSocket *s) {
        if (asked++ == 0)
            return redirectTo("/clwin/v2/LiveVer.txt")(s);
        TinyServer::fixedReply("200 OK", "8.3")(s);
    });
    EXPECT_EQ(fetchServerVersion(moved.address(), 3000), "8.3");
    EXPECT_TRUE(moved.request().contains("GET /clwin/v2/LiveVer.txt"));
}

TEST(UpdateCheck, ReplyThatIsNoVersionCountsAsNoUpdate)
{
    const QByteArray replies[] = {
        "<!DOCTYPE html><html><body><form action=\"/login\">Login</form></body></html>",
        QByteArray(200 * 1024, '8'),
    };
    for (const QByteArray &body : replies) {
        TinyServer server(TinyServer::Reply, "200 OK", body);
        EXPECT_EQ(fetchServerVersion(server.address(), 3000), "") << body.left(40).constData();
    }
}
