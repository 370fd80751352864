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

QString versionFromBody(const QByteArray &body)
{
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
    return lines.size() == 1 ? lines.first() : QString();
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
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = nam.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A last guard in case the transfer time-out never fires (a server trickling bytes).
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard.start(timeoutMs * 3);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QString version;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        version = versionFromBody(reply->readAll());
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
