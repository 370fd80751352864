// clwin-verify: checks the audit of past draws.
//   clwin-verify <program folder>                every run of every activity in its win.mdb
//   clwin-verify --run ID <program folder>       one run
//   clwin-verify --audit FILE --list LIST        an exported audit against an entrant list
//                                                (--list again for each list a changed run used)
// Exit code: 0 everything checked verifies, 1 something does not, 2 usage or read error.
#include "audit/Verify.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace
{

void print(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

int usage()
{
    std::fputs("用法：\n"
               "  clwin-verify <程序文件夹>                核对 win.mdb 中每个活动的每次抽奖\n"
               "  clwin-verify --run 编号 <程序文件夹>     核对一次抽奖\n"
               "  clwin-verify --audit 审计文件 --list 名单文件   核对导出的审计记录\n"
               "      （抽奖中途换过名单时，每份名单各加一个 --list）\n",
               stderr);
    return 2;
}

int finish(const audit::VerifyResult &res)
{
    for (const QString &line : res.lines)
        print(line);
    return int(res.outcome);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString runText, auditFile, folder;
    QStringList listFiles;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if ((a == "--run" || a == "--audit" || a == "--list") && args.isEmpty())
            return usage();
        if (a == "--run")
            runText = args.takeFirst();
        else if (a == "--audit")
            auditFile = args.takeFirst();
        else if (a == "--list")
            listFiles << args.takeFirst();
        else if (a.startsWith("--") || !folder.isEmpty())
            return usage();
        else
            folder = a;
    }

    if (!auditFile.isEmpty() || !listFiles.isEmpty()) {
        if (auditFile.isEmpty() || listFiles.isEmpty() || !folder.isEmpty() || !runText.isEmpty())
            return usage();
        QFile f(auditFile);
        if (!f.open(QIODevice::ReadOnly)) {
            print(QStringLiteral("无法读取审计记录文件：") + auditFile);
            return 2;
        }
        std::vector<audit::ListInput> lists;
        for (const QString &l : listFiles)
            lists.push_back(audit::readListFile(l));
        return finish(audit::verifyExport(f.readAll(), lists));
    }

    if (folder.isEmpty())
        return usage();
    int runId = -1;
    if (!runText.isEmpty()) {
        bool ok = false;
        runId = runText.toInt(&ok);
        if (!ok || runId < 0)
            return usage();
    }
    if (!QFileInfo(folder).isDir()) {
        print(QStringLiteral("没有这个程序文件夹：") + folder);
        return 2;
    }
    // Relative entrant list paths are resolved against the folder being checked.
    platform::setProgramFolder(folder);
    const QString db = platform::programFolder() + "win.mdb";
    store::Database database;
    QString error;
    if (!QFileInfo(db).isFile() || !database.connect(store::connectionString(db), &error)) {
        print(QStringLiteral("无法打开数据库：") + db + (error.isEmpty() ? QString() : "（" + error + "）"));
        return 2;
    }
    store::Query qry(&database);
    return finish(audit::verifyDatabase(qry, runId));
}
