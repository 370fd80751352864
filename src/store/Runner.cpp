#include "store/Runner.h"

#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"

#include <QDir>
#include <QFile>

namespace store {
namespace {

void logFailedStatement(const QString &sql)
{
    const QString dir = platform::programFolder() + "ERRSQL/";
    if (!QDir().mkpath(dir))
        return; // the log is a courtesy: an unwritable folder must not take the program down
    const QString name = dir + platform::now().toString("yyyyMMddHHmmss") + ".txt";
    QFile f(name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(platform::toAnsi(sql) + "\r\n");
}

} // namespace

void logFailure(const QString &text)
{
    logFailedStatement(text);
}

bool runSql(Query &qry, const QString &sql, bool execute)
{
    qry.close();
    qry.setSql(sql);
    const bool ok = execute ? qry.execSql() : qry.open();
    if (ok)
        return true;
    logFailedStatement(sql);
    return false;
}

QString timestampText()
{
    return platform::now().toString("yyyy-MM-dd HH:mm:ss");
}

} // namespace store
