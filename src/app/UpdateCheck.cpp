#include "app/UpdateCheck.h"

#include "platform/Ansi.h"
#include "platform/IniFile.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace app {

namespace {

// A reply longer than this is no version line: nothing more of it is read.
constexpr qint64 kMaxReplyBytes = 4096;
constexpr int kMaxVersionChars = 32;

// A version names itself with digits, dots and letters ("8.3", "10.0b2"); blanks are kept as
// sent, since a version differs from ours letter for letter. Anything else (a page's HTML, an
// error text) is not taken for a version.
bool plausibleVersion(const QString &line)
{
    if (line.isEmpty() || line.size() > kMaxVersionChars)
        return false;
    bool digit = false;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '.' || u == ' '))
            return false;
    }
    return digit;
}

} // namespace

QString versionFromBody(const QByteArray &body)
{
    if (body.size() > kMaxReplyBytes)
        return {};
    const QString text = platform::fromAnsi(body);
    QStringList lines;
    QString cur;
    bool pending = false; // a line has started and not been ended
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines << cur;
            cur.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
            pending = true;
        }
    }
    if (pending)
        lines << cur;
    return lines.size() == 1 && plausibleVersion(lines.first()) ? lines.first() : QString();
}

QString fetchServerVersion(const QString &server, int timeoutMs)
{
    if (server.trimmed().isEmpty())
        return {};
    const QUrl url(QStringLiteral("http://") + server.trimmed() + QString::fromLatin1(kVersionPath));
    if (!url.isValid())
        return {};
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setTransferTimeout(timeoutMs);
    // A redirect may move the file on the same server, never hand the answer to another one.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    req.setMaximumRedirectsAllowed(3);
    QNetworkReply *reply = nam.get(req);
    // Whatever the server sends, no more than this is ever held in memory.
    reply->setReadBufferSize(kMaxReplyBytes);

    QByteArray body;
    bool tooLong = false;
    const auto giveUp = [&] {
        tooLong = true;
        reply->abort();
    };
    const auto take = [&] {
        body += reply->read(kMaxReplyBytes + 1 - body.size());
        if (body.size() > kMaxReplyBytes)
            giveUp();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxReplyBytes)
            giveUp();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, take);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The read time-out restarts with every byte; this bounds the whole check, connection included.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    QString version;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!tooLong && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        take();
        if (!tooLong && reply->bytesAvailable() == 0)
            version = versionFromBody(body);
    }
    reply->disconnect();
    reply->deleteLater();
    return version;
}

QStringList updaterArguments(const QString &serverVersion, const QStringList &programArgs)
{
    return QStringList{serverVersion, QString::fromLatin1(kVersion)} + programArgs;
}

QString updaterCommandLine(const QString &updaterPath, const QString &serverVersion, const QStringList &programArgs)
{
    QString s = updaterPath;
    for (const QString &a : updaterArguments(serverVersion, programArgs))
        s += ' ' + a;
    return s;
}

QString updatePromptText(const QString &webSite)
{
    return QStringLiteral("软件有新版本可用，请到澄朗网站下载更新\r下载地址：") + webSite;
}

Decision updateDecision(platform::IniFile &ini, const UpdateEnv &env)
{
    QString serverVersion;
    if (ini.readString(kSection, "ignoreupdate", "0") != "0") {
        serverVersion = QString::fromLatin1(kVersion);
    } else {
        const QString server = ini.readString(kSection, "UpdateServer");
        serverVersion = env.fetch ? env.fetch(server) : fetchServerVersion(server);
    }
    if (serverVersion.isEmpty() || serverVersion == QLatin1String(kVersion))
        return Decision::StartNormally;

    if (!QFileInfo(env.updaterPath).isFile())
        return Decision::End;
    const bool started = env.startDetached && env.startDetached(env.updaterPath, updaterArguments(serverVersion, env.programArgs));
    const bool up = started && env.updaterLockExisted && env.updaterLockExisted();
    if (up)
        ini.writeString(kSection, "ignoreupdate", "1");
    else if (env.showUpdatePrompt)
        env.showUpdatePrompt();
    return Decision::End;
}

} // namespace app
