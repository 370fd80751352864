#include "store/Runner.h"

#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace store {
namespace {

// One file of the log: its name (the time of the failure) and what it holds.
struct Entry {
    QString folder; // the program folder at the time
    QString name;
    QByteArray bytes;
};

// Entries that could not be written (a full disk, an unwritable folder), oldest first. A few are
// kept for when there is room again; each has gone to standard error already.
std::vector<Entry> &heldBack()
{
    static std::vector<Entry> held;
    return held;
}
constexpr size_t kMaxHeldBack = 100;

bool writeEntry(const Entry &e)
{
    const QDir folder(e.folder);
    if (!folder.exists() || !folder.mkpath("ERRSQL"))
        return false;
    QFile f(e.folder + "ERRSQL/" + e.name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(e.bytes) == e.bytes.size() && f.flush())
        return true;
    // An empty file would pass for a logged failure whose words are gone.
    f.close();
    f.remove();
    return false;
}

void writeHeldBack()
{
    std::vector<Entry> &held = heldBack();
    held.erase(std::remove_if(held.begin(), held.end(), writeEntry), held.end());
}

void logFailedStatement(const QString &sql)
{
    writeHeldBack();
    const Entry e{platform::programFolder(), platform::now().toString("yyyyMMddHHmmss") + ".txt",
                  platform::toAnsi(sql) + "\r\n"};
    if (writeEntry(e))
        return;
    // The log is a courtesy: an unwritable folder must not take the program down. The words go to
    // the session's log now and into ERRSQL once there is room.
    std::fprintf(stderr, "ERRSQL/%s could not be written: %s\n", qPrintable(e.name), sql.toUtf8().constData());
    if (heldBack().size() < kMaxHeldBack)
        heldBack().push_back(e);
}

} // namespace

void logFailure(const QString &text)
{
    logFailedStatement(text);
}

void retryLog()
{
    writeHeldBack();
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
