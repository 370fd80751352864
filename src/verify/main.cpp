// clwin-verify: checks the audit of past draws.
//   clwin-verify [options] <program folder>           every run of every activity in its win.mdb
//   clwin-verify [options] --run ID <program folder>  one run
//   clwin-verify [options] --audit FILE --list LIST [--presets FILE] [--rules FILE]
//                                                     an exported audit against the list (and the
//                                                     preset file, and the files class rules read:
//                                                     the export's 抽奖范围 copies); --list again
//                                                     for each list a changed run used
// Options: --commitment HEX, --head HEX: what was photographed on the run window (at least 8 hex
// digits each; each may be given several times); one that is not found fails.
// Exit code: 0 everything verifies against the photographed commitment and final record, the run
// ended, a public value was sealed after the commitment and every winner was drawn by chance;
// 1 a check failed; 2 usage or read error; 3 consistent, with reservations named in the summary
// (among them: not checked against the photographs).
#include "audit/Verify.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>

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
               "  clwin-verify [选项] <程序文件夹>                核对 win.mdb 中每个活动的每次抽奖\n"
               "  clwin-verify [选项] --run 编号 <程序文件夹>     核对一次抽奖\n"
               "  clwin-verify [选项] --audit 审计文件 --list 名单文件 [--presets 内定名单文件] [--rules 抽奖范围文件]\n"
               "      核对导出的审计记录（抽奖中途换过名单或内定名单时，每份各加一个 --list 或 --presets；\n"
               "      奖项的抽奖范围所用的文件（导出时的“…-抽奖范围-1.txt”等）每份加一个 --rules）\n"
               "选项：\n"
               "  --commitment 十六进制   现场拍下的承诺（至少8位，可给多个）\n"
               "  --head 十六进制         现场拍下的最终记录（至少8位，可给多个）\n"
               "退出码：0 全部通过；1 有不符；2 无法读取或用法错误；3 记录一致但有保留\n",
               stderr);
    return 2;
}

int finish(const audit::VerifyResult &res)
{
    for (const QString &line : res.lines)
        print(line);
    return int(res.outcome);
}

int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString runText, auditFile, folder;
    QStringList listFiles, presetFiles, ruleFiles;
    audit::Anchors anchors;
    const QStringList withValue{"--run", "--audit", "--list", "--presets", "--rules", "--commitment", "--head"};
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (withValue.contains(a) && args.isEmpty())
            return usage();
        if (a == "--run")
            runText = args.takeFirst();
        else if (a == "--audit")
            auditFile = args.takeFirst();
        else if (a == "--list")
            listFiles << args.takeFirst();
        else if (a == "--presets")
            presetFiles << args.takeFirst();
        else if (a == "--rules")
            ruleFiles << args.takeFirst();
        else if (a == "--commitment")
            anchors.commitments << args.takeFirst();
        else if (a == "--head")
            anchors.heads << args.takeFirst();
        else if (a.startsWith("--") || !folder.isEmpty())
            return usage();
        else
            folder = a;
    }
    for (const QString &anchor : anchors.commitments + anchors.heads) {
        if (!audit::isAnchorPrefix(anchor))
            return usage();
    }

    if (!auditFile.isEmpty() || !listFiles.isEmpty() || !presetFiles.isEmpty() || !ruleFiles.isEmpty()) {
        if (auditFile.isEmpty() || listFiles.isEmpty() || !folder.isEmpty() || !runText.isEmpty())
            return usage();
        QFile f(auditFile);
        if (!f.open(QIODevice::ReadOnly)) {
            print(QStringLiteral("无法读取审计记录文件：") + auditFile);
            return 2;
        }
        std::vector<audit::ListInput> lists, presets, rules;
        for (const QString &l : listFiles)
            lists.push_back(audit::readListFile(l));
        for (const QString &p : presetFiles)
            presets.push_back(audit::readListFile(p));
        for (const QString &p : ruleFiles)
            rules.push_back(audit::readListFile(p));
        return finish(audit::verifyExport(f.readAll(), lists, presets, anchors, rules));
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
    // A photographed head belongs to one run: name it by --run or by its commitment.
    if (!anchors.heads.isEmpty() && runId < 0 && anchors.commitments.isEmpty())
        return usage();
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
    return finish(audit::verifyDatabase(qry, runId, anchors));
}

} // namespace

int main(int argc, char **argv)
{
    // Hostile input never crashes the check: whatever it cannot handle is unreadable input.
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stdout, "无法核对：%s\n", e.what());
    } catch (...) {
        std::fputs("无法核对：输入无法处理\n", stdout);
    }
    return 2;
}
