// Class eligibility rules in real runs: every winner lies inside its class's rule, and the
// reference check (clwin-verify.py) evaluates each rule again from the list and the file the run
// kept, on the database and on an export, and fails every tamper naming where.
#include "AuditHelpers.h"

#include "audit/KeptFiles.h"
#include "entrants/Eligibility.h"
#include "entrants/ListColumns.h"
#include "results/Viewer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>

using namespace enginetest;

namespace
{

using Rule = entrants::EligibilityRule;
using Recs = std::vector<audit::Record>;

constexpr int kEntrants = 30;
// Every fifth entrant is in 管理层; 一等奖 draws from everyone else.
bool manager(qint64 line)
{
    return line % 5 == 0;
}
// The lines of 二等奖's sub-list file.
const std::set<qint64> kSubList{2, 3, 7, 10, 11, 13, 17, 19, 20, 23, 26, 29};

// 一等奖 "部门 不是 管理层" over a kept 部门 column, 二等奖 a sub-list file, 三等奖 the whole list.
void setUpRules(Rig &r)
{
    r.setClasses({{"一等奖", 2, 1}, {"二等奖", 3, 2}, {"三等奖", 4, 2}});
    r.writeEntrants(kEntrants);
    r.exec("update w_bingo set PersonList='" + r.act.s.personList + "' where id=1");
    listcolumns::Columns cols;
    cols.names = {"部门", "城市"};
    for (int i = 0; i < kEntrants; ++i)
        cols.rows << QStringList{"p" + QString::number(i), manager(i) ? "管理层" : "销售部", "北京"};
    QString err;
    ASSERT_TRUE(listcolumns::write(r.act.s.personList, cols, &err)) << err.toStdString();
    // Upper case: the sub-list finds its entrants by the lookup rule, which folds A-Z.
    QByteArray sub;
    for (qint64 i : kSubList)
        sub += "P" + QByteArray::number(i) + "\r\n";
    const QString subPath = r.store.folder.file("二等奖名单.txt");
    ASSERT_TRUE(testutil::writeFile(subPath, sub));
    r.act.classes[0].rec.Scope = Rule{Rule::Kind::ColumnNotIn, "部门", {"管理层"}, {}}.stored();
    r.act.classes[1].rec.Scope = Rule{Rule::Kind::SubList, {}, {}, subPath}.stored();
}

Recs chainOf(Rig &r)
{
    std::vector<audit::StoredRecord> stored;
    QString err;
    EXPECT_TRUE(audit::readChain(r.store.qry, r.engine->runId(), stored, &err));
    Recs out;
    for (const audit::ParsedRecord &p : audit::parseChain(stored)) {
        EXPECT_TRUE(p.ok) << p.error.toStdString();
        out.push_back(p.rec);
    }
    return out;
}

// The reference check, and what it said; the program's own check must come to the same verdict.
std::pair<int, QString> reference(const QStringList &args)
{
    QString both;
    const auto [program, ref] = bothChecks(args, &both);
    EXPECT_EQ(program, ref) << both.toStdString();
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral(CLWIN_VERIFY_PY)} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    EXPECT_FALSE(said.contains("Traceback")) << said.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, said};
}

QString keptBody(Rig &r, const QString &digest)
{
    QByteArray bytes;
    EXPECT_TRUE(audit::keptFile(r.store.qry, digest, bytes)) << digest.toStdString();
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

TEST(RuleCheck, ARealRunDrawsInsideEachRuleAndTheReferenceRecomputesIt)
{
    Rig r;
    setUpRules(r);
    r.activate();
    r.type("2718");
    drawToEnd(r);

    std::map<int, int> perClass;
    for (const auto &[cls, line] : r.records()) {
        ++perClass[cls];
        if (cls == 0) {
            EXPECT_FALSE(manager(line)) << "一等奖 drew p" << line << " of 管理层";
        }
        if (cls == 1) {
            EXPECT_TRUE(kSubList.count(line)) << "二等奖 drew p" << line << ", not on its sub-list";
        }
    }
    EXPECT_EQ(perClass, (std::map<int, int>{{0, 2}, {1, 3}, {2, 4}}));

    const Recs recs = chainOf(r);
    ASSERT_FALSE(recs.empty());
    const std::vector<audit::ClassEntry> &classes = recs[0].classes;
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].count, 24);
    EXPECT_EQ(classes[1].count, qint64(kSubList.size()));
    EXPECT_FALSE(classes[2].hasRule());

    // The database: the rule files come from w_auditfile.
    const QStringList photographed = anchorArgs(photos(r));
    auto [code, said] = reference(photographed + QStringList{r.store.folder.path()});
    EXPECT_EQ(code, 0) << said.toStdString();
    EXPECT_TRUE(said.contains("奖项“一等奖”的抽奖范围：部门 不是 管理层（可抽 24 / 30 人）")) << said.toStdString();
    EXPECT_TRUE(said.contains("奖项“二等奖”的抽奖范围：名单文件 二等奖名单.txt（可抽 12 / 30 人）"))
        << said.toStdString();
    EXPECT_EQ(said.count("的抽奖范围："), 2) << said.toStdString();

    // The export: the rule files go with --rules, found by the SHA-256 of their bytes.
    results::Viewer viewer;
    viewer.setSource(&r.store.qry, 1);
    viewer.listRuns();
    QTemporaryDir outDir;
    const auto file = [&](const QString &name) { return outDir.filePath(name); };
    QString reason;
    ASSERT_TRUE(viewer.exportAudit(file("抽奖.json"), &reason)) << reason.toStdString();
    const QStringList exported =
        photographed + QStringList{"--audit", file("抽奖.json"), "--list", file("抽奖-名单.txt")};
    QStringList rules;
    for (int c = 0; c < 2; ++c) {
        const QString name = file(QStringLiteral("抽奖-抽奖范围-%1.txt").arg(c + 1)); // as the export names them
        ASSERT_TRUE(testutil::writeFile(name, QByteArray::fromHex(keptBody(r, classes[size_t(c)].file).toLatin1())));
        rules << "--rules" << name;
    }
    std::tie(code, said) = reference(exported + rules);
    EXPECT_EQ(code, 0) << said.toStdString();
    std::tie(code, said) = reference(exported + rules.mid(0, 2));
    EXPECT_EQ(code, 1) << said.toStdString();
    EXPECT_TRUE(said.contains(
        QStringLiteral("奖项“二等奖”：抽奖范围所用的文件（SHA-256 %1…）不在手边").arg(classes[1].file.left(16))))
        << said.toStdString();
}

TEST(RuleCheck, EachRuleTamperFailsTheReferenceNamingWhere)
{
    struct Tamper {
        const char *name;
        std::function<void(Rig &, const Recs &)> apply;
        QStringList named; // what the report must say, all of it
    };
    const auto fileOf = [](const Recs &recs, int cls) { return recs[0].classes[size_t(cls)].file; };
    const Tamper tampers[] = {
        {"a chance winner of 一等奖 moved to an entrant of 管理层, record and row rewritten, chain re-hashed",
         [](Rig &r, const Recs &) {
             std::set<qint64> drawn;
             for (const auto &[cls, line] : r.records())
                 drawn.insert(line);
             qint64 outside = 0;
             while (drawn.count(outside))
                 outside += 5;
             qint64 detail = -1;
             rewriteChain(r, r.engine->runId(), [&](Recs &rs) {
                 for (audit::Record &rec : rs) {
                     if (rec.kind == audit::Kind::Stop && rec.classId == 0 && detail < 0) {
                         audit::RecordWinner &w = rec.winners[0];
                         w.line = outside;
                         w.text = "p" + QString::number(outside);
                         detail = w.detail;
                     }
                 }
             });
             r.exec(QStringLiteral("update w_rundetail set bingoperson='p%1',personline='%1' where id=%2")
                        .arg(outside)
                        .arg(detail));
         },
         {"次抽取：不符 — 第1位中奖者不在本奖项的抽奖范围内"}},
        {"一等奖's values changed in the descriptor, chain re-hashed",
         [](Rig &r, const Recs &) {
             rewriteChain(r, r.engine->runId(), [](Recs &rs) { rs[0].classes[0].values = {"销售部"}; });
         },
         {"第1条记录（descriptor）：不符", "奖项“一等奖”的抽奖范围可抽人员与重算不符（记录 24 人，重算 6 人）"}},
        {"the sub-list's kept bytes changed",
         [&](Rig &r, const Recs &recs) {
             r.exec("update w_auditfile set body='" + QString::fromLatin1(QByteArray("p1\r\np2\r\n").toHex()) +
                    "' where digest='" + fileOf(recs, 1) + "'");
         },
         {"第1条记录（descriptor）：不符", "奖项“二等奖”：抽奖范围所用的文件", "保存在数据库中的内容被改动过"}},
        {"a 部门 value changed in the kept columns",
         [&](Rig &r, const Recs &recs) {
             QByteArray bytes = QByteArray::fromHex(keptBody(r, fileOf(recs, 0)).toLatin1());
             ASSERT_TRUE(bytes.contains("p5\t管理层"));
             bytes.replace("p5\t管理层", "p5\t销售部");
             r.exec("update w_auditfile set body='" + QString::fromLatin1(bytes.toHex()) + "' where digest='" +
                    fileOf(recs, 0) + "'");
         },
         {"第1条记录（descriptor）：不符", "奖项“一等奖”：抽奖范围所用的文件", "保存在数据库中的内容被改动过"}},
        {"the sub-list's kept row deleted",
         [&](Rig &r, const Recs &recs) { r.exec("delete from w_auditfile where digest='" + fileOf(recs, 1) + "'"); },
         {"第1条记录（descriptor）：不符", "奖项“二等奖”：抽奖范围所用的文件（SHA-256 ", "不在手边"}},
    };
    for (const Tamper &t : tampers) {
        SCOPED_TRACE(t.name);
        Rig r;
        setUpRules(r);
        r.activate();
        r.type("31");
        drawToEnd(r);
        const Recs recs = chainOf(r);
        ASSERT_FALSE(recs.empty());
        t.apply(r, recs);
        const auto [code, said] = reference({r.store.folder.path()});
        EXPECT_EQ(code, 1) << said.toStdString();
        for (const QString &n : t.named)
            EXPECT_TRUE(said.contains(n)) << n.toStdString() << "\n" << said.toStdString();
    }
}

// A preset winner outside its class's rule is placed as any preset is, and a rule the run window
// hid is not what the hall saw: both are reservations, named.
TEST(RuleCheck, APresetOutsideTheRuleAndAHiddenRuleAreReservations)
{
    Rig r;
    setUpRules(r);
    r.writePresets("bingo.txt", {"[一等奖]", "p5"}); // p5 is of 管理层
    ASSERT_TRUE(testutil::writeFile(r.store.folder.file("win.ini"), "[clwin]\r\nHideRule=1\r\n"));
    r.activate();
    r.type("5");
    drawToEnd(r);
    bool placed = false;
    for (const auto &[cls, line] : r.records())
        placed = placed || (cls == 0 && line == 5);
    ASSERT_TRUE(placed); // one preset of a class of two: its first slot is never skipped

    const auto [code, said] = reference(anchorArgs(photos(r)) + QStringList{r.store.folder.path()});
    EXPECT_EQ(code, 3) << said.toStdString();
    EXPECT_TRUE(said.contains(QRegularExpression("保留：不在本奖项抽奖范围内的内定中奖者（第\\d+次 1 人）")))
        << said.toStdString();
    EXPECT_TRUE(said.contains("保留：抽奖时现场没有显示抽奖范围：奖项“一等奖”、奖项“二等奖”")) << said.toStdString();
}
