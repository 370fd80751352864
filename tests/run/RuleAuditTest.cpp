// Classes with a rule ("抽奖范围"), drawn by the engine and checked by the program's check: every
// winner is inside his class's rule, the rules are told in words, and a winner outside a rule, a
// rule rewritten or a file it read changed afterwards fails the check, naming where.
#include "AuditHelpers.h"

#include "audit/ClassRule.h"
#include "audit/KeptFiles.h"
#include "entrants/Eligibility.h"
#include "entrants/ListColumns.h"
#include "platform/Ansi.h"
#include "results/Viewer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <set>

using namespace enginetest;

namespace
{

using Kind = entrants::EligibilityRule::Kind;

QString name(qint64 i)
{
    return "p" + QString::number(i);
}

// 30 entrants p0…p29 with a kept 部门 column (every third one 管理层); 一等奖 draws from those who
// are not 管理层, 二等奖 from a sub-list of p10…p19, 三等奖 (4 of them) from everyone.
QString setUpRules(Rig &r)
{
    setUp(r);
    listcolumns::Columns cols{{"姓名", "部门"}, {}};
    for (int i = 0; i < 30; ++i)
        cols.rows << QStringList{name(i), name(i), i % 3 == 0 ? "管理层" : i % 3 == 1 ? "销售部" : "研发部"};
    EXPECT_TRUE(listcolumns::write(r.act.s.personList, cols, nullptr));
    const QString subList = r.store.folder.file("二等奖名单.txt");
    QStringList sub;
    for (int i = 10; i < 20; ++i)
        sub << name(i);
    EXPECT_TRUE(testutil::writeFile(subList, platform::toAnsi(sub.join("\r\n"))));
    r.act.classes[0].rec.Scope = entrants::EligibilityRule{Kind::ColumnNotIn, "部门", {"管理层"}, {}}.stored();
    r.act.classes[1].rec.Scope = entrants::EligibilityRule{Kind::SubList, {}, {}, subList}.stored();
    // 三等奖, drawn first from everyone, can never leave 二等奖 fewer than its 5: at most 4 of the
    // sub-list's 10 go.
    r.act.classes[2].rec.TotalNum = 4;
    return subList;
}

bool inRule(int cls, int line)
{
    return cls == 0 ? line % 3 != 0 : cls == 1 ? line >= 10 && line < 20 : true;
}

// The program's check as a separate process: its exit code, what it said into `out`. The
// reference check, written from the format alone, must come to the same verdict.
int programCheck(const QStringList &args, QString *out)
{
    QString both;
    const auto [program, reference] = bothChecks(args, &both);
    EXPECT_EQ(reference, program) << both.toStdString();
    QProcess p;
    p.start(QStringLiteral(CLWIN_VERIFY), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    *out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

audit::Record descriptorOf(Rig &r)
{
    std::vector<audit::StoredRecord> stored;
    QString err;
    EXPECT_TRUE(audit::readChain(r.store.qry, r.engine->runId(), stored, &err));
    return audit::parseChain(stored).at(0).rec;
}

} // namespace

TEST(RuleAudit, EveryWinnerIsInsideHisClassRuleAndTheRunVerifies)
{
    struct Case {
        const char *name;
        QStringList presets;
        bool hideRule;
        Outcome outcome;
        const char *named;
    } cases[] = {
        {"rules shown, no presets", {}, false, Outcome::Verified, nullptr},
        {"the rules hidden on the run window", {}, true, Outcome::Reserved,
         "抽奖时现场没有显示奖项“一等奖”、“二等奖”的抽奖范围"},
        {"a preset winner outside his class's rule", {"[一等奖]", "p3"}, false, Outcome::Reserved,
         "不在奖项抽奖范围内的内定中奖者 1 人（第"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        setUpRules(r);
        if (!c.presets.isEmpty())
            r.writePresets("bingo.txt", c.presets);
        if (c.hideRule) {
            ASSERT_TRUE(testutil::writeFile(r.store.folder.file("win.ini"), "[clwin]\r\nHideRule=1\r\n"));
        }
        r.activate();
        r.type("2026");
        drawToEnd(r);
        const auto won = r.records();
        ASSERT_EQ(won.size(), 11u);
        for (const auto &[cls, line] : won) {
            const bool preset = !c.presets.isEmpty() && cls == 0 && line == 3;
            EXPECT_TRUE(inRule(cls, line) || preset) << "class " << cls << " won by line " << line;
        }

        const audit::VerifyResult db = audit::verifyDatabase(r.store.qry, r.engine->runId(), photos(r));
        EXPECT_EQ(db.outcome, c.outcome) << joined(db).toStdString();
        const QString said = joined(db);
        EXPECT_EQ(said.count("奖项“一等奖”的抽奖范围：部门 不是 管理层（可抽 20 / 30 人）"), 1) << said.toStdString();
        EXPECT_EQ(said.count("奖项“二等奖”的抽奖范围：名单文件 二等奖名单.txt（可抽 10 / 30 人）"), 1);
        EXPECT_FALSE(said.contains("三等奖”的抽奖范围"));
        if (c.named) {
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.named))) << said.toStdString();
        }
        QString out;
        EXPECT_EQ(programCheck(anchorArgs(photos(r)) << r.store.folder.path(), &out), int(c.outcome)) << out.toStdString();
    }
}

// A rule changed between showings is a later descriptor: the hall is asked for a new value, the
// check tells the new rule too and holds the later stops to it.
TEST(RuleAudit, ARuleChangedMidRunIsToldAndDrawnFromAfterTheChange)
{
    Rig r;
    setUpRules(r);
    r.activate();
    r.type("31");
    r.drawScreen(); // 三等奖, from everyone
    r.engine->FormClose();
    r.act.classes[0].rec.Scope = entrants::EligibilityRule{Kind::ColumnIn, "部门", {"销售部"}, {}}.stored();
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    r.activate();
    EXPECT_TRUE(r.view.askingNew);
    r.type("42");
    drawToEnd(r);
    for (const auto &[cls, line] : r.records()) {
        if (cls == 0) {
            EXPECT_EQ(line % 3, 1) << "一等奖 won by line " << line << ", not 销售部";
        }
    }
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='descriptor'"), 2);
    const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, r.engine->runId(), photos(r));
    EXPECT_EQ(v.outcome, Outcome::Verified) << joined(v).toStdString();
    const QString said = joined(v);
    EXPECT_EQ(said.count("奖项“一等奖”的抽奖范围：部门 不是 管理层（可抽 20 / 30 人）"), 1) << said.toStdString();
    EXPECT_EQ(said.count("奖项“一等奖”的抽奖范围：部门 是 销售部（可抽 10 / 30 人）"), 1) << said.toStdString();
    EXPECT_EQ(said.count("奖项“二等奖”的抽奖范围"), 1) << said.toStdString();
}

// Each tamper is made by whoever holds the database after the run; the check must fail and say
// which record and what.
TEST(RuleAudit, ATamperedRuleOrRuleFileFailsNamingWhere)
{
    struct Tamper {
        const char *name;
        std::function<void(Rig &)> apply;
        QStringList named;
    };
    const auto refile = [](Rig &r, const QString &digest, const std::function<void(QByteArray &)> &edit,
                           bool newDigest) {
        QByteArray bytes;
        ASSERT_TRUE(audit::keptFile(r.store.qry, digest, bytes));
        const QByteArray before = bytes;
        edit(bytes);
        ASSERT_NE(bytes, before);
        const QString now = newDigest ? audit::fileDigest(bytes) : digest;
        r.exec("update w_auditfile set digest='" + now + "', body='" + QString::fromLatin1(bytes.toHex()) +
               "' where digest='" + digest + "'");
        if (newDigest) {
            rewriteChain(r, r.engine->runId(), [&](std::vector<audit::Record> &recs) {
                for (audit::ClassEntry &c : recs[0].classes) {
                    if (c.file == digest)
                        c.file = now;
                }
            });
        }
    };
    const Tamper tampers[] = {
        {"a winner of 一等奖 replaced by one outside its rule, chain and row rewritten",
         [](Rig &r) {
             std::set<qint64> won;
             for (const auto &w : r.records())
                 won.insert(w.second);
             qint64 outsider = 0;
             while (won.count(outsider))
                 outsider += 3; // 管理层
             ASSERT_LT(outsider, 30);
             qint64 detail = -1;
             rewriteChain(r, r.engine->runId(), [&](std::vector<audit::Record> &recs) {
                 for (audit::Record &rec : recs) {
                     if (rec.kind == audit::Kind::Stop && rec.classId == 0 && detail < 0) {
                         rec.winners[0].line = outsider;
                         rec.winners[0].text = name(outsider);
                         detail = rec.winners[0].detail;
                     }
                 }
             });
             r.exec(QStringLiteral("update w_rundetail set personline=%1, bingoperson='%2' where id=%3")
                        .arg(outsider)
                        .arg(name(outsider))
                        .arg(detail));
         },
         {"一等奖）：不符", "第1位中奖者不在本奖项的抽奖范围内"}},
        {"the values of 一等奖's rule changed in the descriptor, chain re-hashed",
         [](Rig &r) {
             rewriteChain(r, r.engine->runId(),
                          [](std::vector<audit::Record> &recs) { recs[0].classes[0].values = {"销售部"}; });
         },
         {"描述记录（承诺）：不符", "奖项“一等奖”的抽奖范围（部门 不是 销售部）按名单和它所用的文件重算可抽 20 人",
          "记录为 20 人", "被改动过"}},
        {"the sub-list's kept bytes changed",
         [&](Rig &r) {
             refile(r, descriptorOf(r).classes[1].file, [](QByteArray &b) { b.replace("p19", "p29"); }, false);
         },
         {"描述记录（承诺）：不符", "奖项“二等奖”的抽奖范围所用的文件", "不在手边（数据库中没有保存它，或保存的内容被改动过）",
          "本奖项的抽奖范围无法重算"}},
        {"a 部门 value changed in the kept columns, filed under its new digest and the chain re-hashed",
         [&](Rig &r) {
             refile(r, descriptorOf(r).classes[0].file,
                    [](QByteArray &b) { b.replace("\np1\tp1\t销售部\n", "\np1\tp1\t管理层\n"); }, true);
         },
         {"描述记录（承诺）：不符", "重算可抽 19 人", "记录为 20 人"}},
    };
    for (const Tamper &t : tampers) {
        SCOPED_TRACE(t.name);
        Rig r;
        setUpRules(r);
        r.activate();
        r.type("77");
        drawToEnd(r);
        QString out;
        ASSERT_EQ(programCheck({r.store.folder.path()}, &out), 3) << out.toStdString();
        t.apply(r);
        EXPECT_EQ(programCheck({r.store.folder.path()}, &out), 1) << out.toStdString();
        for (const QString &n : t.named)
            EXPECT_TRUE(out.contains(n)) << n.toStdString() << "\n" << out.toStdString();
    }
}

TEST(RuleAudit, TheExportWritesTheRuleFilesAndChecksWithThem)
{
    Rig r;
    const QString subList = setUpRules(r);
    r.activate();
    r.type("5");
    drawToEnd(r);
    results::Viewer viewer;
    viewer.setSource(&r.store.qry, 1);
    viewer.listRuns();
    QTemporaryDir outDir;
    const auto file = [&](const QString &n) { return outDir.filePath(n); };
    QString reason;
    ASSERT_TRUE(viewer.exportAudit(file("抽奖.json"), &reason)) << reason.toStdString();
    // In the order the classes name them, each exactly as kept.
    EXPECT_EQ(testutil::readFile(file("抽奖-抽奖范围-1.txt")),
              testutil::readFile(listcolumns::pathFor(r.act.s.personList)));
    EXPECT_EQ(testutil::readFile(file("抽奖-抽奖范围-2.txt")), testutil::readFile(subList));
    EXPECT_FALSE(QFile::exists(file("抽奖-抽奖范围-3.txt")));
    EXPECT_TRUE(testutil::readFile(file("抽奖.json"))
                    .contains(QStringLiteral("\"ruleFiles\": [\"抽奖-抽奖范围-1.txt\", \"抽奖-抽奖范围-2.txt\"],").toUtf8()));

    const QStringList base = anchorArgs(photos(r)) + QStringList{"--audit", file("抽奖.json"), "--list", file("抽奖-名单.txt")};
    QString out;
    EXPECT_EQ(programCheck(base + QStringList{"--rules", file("抽奖-抽奖范围-1.txt"), "--rules", file("抽奖-抽奖范围-2.txt")},
                           &out),
              0)
        << out.toStdString();
    // Without the sub-list, 二等奖's winners cannot be checked.
    EXPECT_EQ(programCheck(base + QStringList{"--rules", file("抽奖-抽奖范围-1.txt")}, &out), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("奖项“二等奖”的抽奖范围所用的文件")) << out.toStdString();
    EXPECT_EQ(programCheck(base + QStringList{"--rules", file("没有这个文件.txt")}, &out), 2) << out.toStdString();
    // Without copies to name, the export has no such member.
    audit::RunEvidence ev;
    ASSERT_TRUE(audit::loadRunEvidence(r.store.qry, r.engine->runId(), ev, &reason));
    EXPECT_EQ(ev.ruleFiles.size(), 2u);
    EXPECT_FALSE(audit::auditExportJson(ev).contains("ruleFiles"));
}
