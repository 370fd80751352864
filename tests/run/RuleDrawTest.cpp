// Classes with a rule ("抽奖范围") in the engine: every winner of a class is one its rule admits,
// the descriptor commits to the rule, a class left with too few is refused with its numbers, a
// rule changed mid-run is a choice, and presets outside a rule are named.
#include "AuditHelpers.h"

#include "audit/ClassRule.h"
#include "audit/KeptFiles.h"
#include "checkin/CheckinStore.h"
#include "entrants/Eligibility.h"

#include <algorithm>

using namespace enginetest;
using Rule = entrants::EligibilityRule;

namespace
{

// "p0 销售部", "p1 研发部", "p2 管理层", … : the second word is the department.
QStringList departmentList(int n)
{
    const QStringList depts{"销售部", "研发部", "管理层"};
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("p%1 %2").arg(i).arg(depts[i % 3]);
    return out;
}

Rule notIn(const QString &column, const QStringList &values)
{
    return Rule{Rule::Kind::ColumnNotIn, column, values, {}};
}

Rule in(const QString &column, const QStringList &values)
{
    return Rule{Rule::Kind::ColumnIn, column, values, {}};
}

std::vector<audit::Record> descriptors(Rig &r)
{
    std::vector<audit::Record> out;
    std::vector<audit::StoredRecord> stored;
    QString err;
    EXPECT_TRUE(audit::readChain(r.store.qry, r.engine->runId(), stored, &err));
    for (const audit::ParsedRecord &p : audit::parseChain(stored)) {
        if (p.ok && p.rec.kind == audit::Kind::Descriptor)
            out.push_back(p.rec);
    }
    return out;
}

} // namespace

TEST(RuleDraw, EveryWinnerIsInsideItsClassRuleAndTheDescriptorCommitsToIt)
{
    // Ten runs: a draw that ignored the rule would put an outsider among 7 winners of 30 almost
    // every time.
    for (int round = 0; round < 10; ++round) {
        Rig r;
        // 三等奖 (drawn first, from everyone) can never leave the others too few.
        r.setClasses({{"一等奖", 2, 1}, {"二等奖", 5, 2}, {"三等奖", 3, 3}});
        r.writeEntrants(departmentList(30));
        QStringList sub{"P1 研发部", "无此人"}; // matched as presets are: letter case aside
        for (int i = 4; i < 30; i += 3)
            sub << QStringLiteral("p%1 研发部").arg(i);
        r.writePresets("sub.txt", sub);
        r.act.classes[0].rec.Scope = notIn("第2列", {"管理层", "研发部"}).stored();
        r.act.classes[1].rec.Scope = Rule{Rule::Kind::SubList, {}, {}, r.store.folder.file("sub.txt")}.stored();
        const run::DrawEngine::Preparation p = r.prepare();
        ASSERT_TRUE(p.ok);
        bool named = false;
        for (const run::Notice &n : p.notices)
            named = named || n.text.contains("无此人");
        EXPECT_TRUE(named) << "the sub-list's unmatched line is named";
        r.activate();
        drawToEnd(r);

        int perClass[3] = {0, 0, 0};
        for (const auto &[cls, line] : r.records()) {
            ++perClass[cls];
            if (cls == 0) {
                EXPECT_EQ(line % 3, 0) << "一等奖 admits 销售部 only, drew p" << line;
            }
            if (cls == 1) {
                EXPECT_EQ(line % 3, 1) << "二等奖 admits its sub-list (研发部) only, drew p" << line;
            }
        }
        EXPECT_EQ(perClass[0], 2);
        EXPECT_EQ(perClass[1], 5);
        EXPECT_EQ(perClass[2], 3);

        const std::vector<audit::Record> ds = descriptors(r);
        ASSERT_EQ(ds.size(), 1u);
        const audit::ClassEntry &first = ds[0].classes[0];
        EXPECT_EQ(first.rule, "notin");
        EXPECT_EQ(first.count, 10);
        EXPECT_TRUE(first.file.isEmpty()) << "a plain list's words need no file";
        EXPECT_TRUE(first.shown);
        const audit::ClassEntry &second = ds[0].classes[1];
        EXPECT_EQ(second.rule, "sublist");
        EXPECT_EQ(second.sublist, "sub.txt");
        EXPECT_EQ(second.count, 10);
        EXPECT_FALSE(second.file.isEmpty());
        EXPECT_FALSE(ds[0].classes[2].hasRule());
        if (round == 0) {
            // The file is kept with the run, under the digest the descriptor names.
            EXPECT_EQ(r.scalar("select count(*) as n from w_auditfile where digest='" + second.file + "'"), 1);
            EXPECT_EQ(r.view.shownRule, QString()) << "the run ended: no rule on screen";
        }
    }
}

TEST(RuleDraw, TheRunWindowShowsTheRuleUnlessHiddenAndTheRecordSaysWhich)
{
    for (const bool hide : {false, true}) {
        Rig r;
        r.setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 1}});
        r.writeEntrants(departmentList(9));
        r.act.classes[0].rec.Scope = notIn("第2列", {"管理层"}).stored();
        if (hide) {
            ASSERT_TRUE(testutil::writeFile(r.store.folder.file("win.ini"), "[clwin]\r\nHideRule=1\r\n"));
        }
        ASSERT_TRUE(r.prepare().ok);
        r.activate();
        EXPECT_EQ(r.view.shownRule, QString()) << "二等奖 draws from the whole list";
        r.drawScreen();
        r.drawScreen();
        r.press(); // into 一等奖
        EXPECT_EQ(r.view.shownRule, hide ? QString() : QStringLiteral("抽奖范围：第2列 不是 管理层"));
        EXPECT_EQ(r.engine->ruleCountText(0), "本奖项可抽 6 / 9 人：第2列 不是 管理层");
        EXPECT_EQ(descriptors(r).at(0).classes[0].shown, !hide);
    }
}

TEST(RuleDraw, AClassLeftWithTooFewIsRefusedWithItsNumbersNotDrawnWithBlanks)
{
    Rig r;
    r.setClasses({{"一等奖", 2, 1}, {"二等奖", 2, 2}});
    r.writeEntrants(QStringList{"p0 A", "p1 A", "p2 A", "p3 B", "p4 B", "p5 B"});
    r.writePresets("sub.txt", {"p0 A", "p1 A"});
    r.act.classes[0].rec.Scope = in("第2列", {"A"}).stored();
    r.act.classes[1].rec.Scope = Rule{Rule::Kind::SubList, {}, {}, r.store.folder.file("sub.txt")}.stored();
    ASSERT_TRUE(r.prepare().ok) << "each class alone has enough";
    r.activate();
    r.drawScreen(); // 二等奖 takes p0 and p1, the only ones its sub-list admits
    r.view.messages.clear();
    r.press(); // into 一等奖: one A is left for two places
    const QStringList said = r.view.texts();
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.back().startsWith("一等奖只有 1 人可抽，需要 2 人")) << said.back().toStdString();
    EXPECT_EQ(r.engine->state(), run::DrawEngine::State::Idle);
    EXPECT_EQ(r.records().size(), 2u) << "nothing drawn with blanks";

    // The next showing is refused at the start, with the same numbers.
    r.engine->FormClose();
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    const run::DrawEngine::Preparation p = r.prepare();
    EXPECT_FALSE(p.ok);
    ASSERT_FALSE(p.notices.empty());
    EXPECT_TRUE(p.notices.back().text.startsWith("一等奖只有 1 人可抽，需要 2 人")) << p.notices.back().text.toStdString();
}

TEST(RuleDraw, ARuleChangedMidRunIsAChoiceAndPresetsOutsideARuleAreNamed)
{
    Rig r;
    r.setClasses({{"一等奖", 3, 1}, {"二等奖", 2, 1}});
    r.writeEntrants(departmentList(30));
    r.writePresets("bingo1.txt", {"[一等奖]", "p2 管理层"});
    r.act.classes[0].rec.Scope = notIn("第2列", {"管理层"}).stored();
    const run::DrawEngine::Preparation p = r.prepare();
    ASSERT_TRUE(p.ok);
    bool named = false;
    for (const run::Notice &n : p.notices)
        named = named || (n.text.contains("不在它的抽奖范围") && n.text.contains("p2 管理层"));
    EXPECT_TRUE(named) << "the preset outside 一等奖's rule is named before the draw";
    r.activate();
    r.type("42");
    r.drawScreen();

    // Between showings the organiser widens 一等奖's rule: a new descriptor, and the hall is
    // asked for a new public value before the next stop.
    r.engine->FormClose();
    r.act.classes[0].rec.Scope = notIn("第2列", {"研发部"}).stored();
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    ASSERT_TRUE(r.prepare().ok);
    r.activate();
    const std::vector<audit::Record> ds = descriptors(r);
    ASSERT_EQ(ds.size(), 2u);
    EXPECT_EQ(ds[1].classes[0].values, QStringList{"研发部"});
    EXPECT_NE(ds[1].classes[0].eligible, ds[0].classes[0].eligible);
    EXPECT_TRUE(r.view.askingNew);
    r.type("7");
    drawToEnd(r);
    bool presetPlaced = false;
    for (const auto &[cls, line] : r.records()) {
        if (cls == 0 && line == 2) {
            presetPlaced = true;
        } else if (cls == 0) {
            EXPECT_NE(line % 3, 1) << "一等奖 now leaves out 研发部, drew p" << line;
        }
    }
    EXPECT_TRUE(presetPlaced) << "the preset stays the organiser's choice";
}

TEST(RuleDraw, OnlyThoseCheckedInWhenCheckInClosedCanWinAndALaterCheckInIsNamed)
{
    Rig r;
    r.setClasses({{"一等奖", 2, 1}, {"二等奖", 3, 3}});
    const QStringList lines = departmentList(12);
    r.writeEntrants(lines);
    r.exec("update w_bingo set PersonList='" + r.act.s.personList + "' where id=1");
    r.act.classes[0].rec.Scope = Rule{Rule::Kind::CheckedIn, {}, {}, {}}.stored();
    checkin::CheckinStore desk(&r.store.db);
    checkin::Session session;
    session.activity = 1;
    session.state = checkin::Session::State::Open;
    ASSERT_TRUE(desk.saveSession(session));
    const std::vector<int> present{1, 4, 5, 7, 8, 10};
    for (int i : present)
        ASSERT_EQ(desk.checkIn(1, i, lines[i], "", "2026-12-31 19:00:00").outcome,
                  checkin::CheckinStore::Outcome::CheckedIn);

    // While check-in is open the set is not fixed: no draw.
    run::DrawEngine::Preparation p = r.prepare();
    EXPECT_FALSE(p.ok);
    ASSERT_FALSE(p.notices.empty());
    EXPECT_TRUE(p.notices.back().text.contains("现场签到还没有结束")) << p.notices.back().text.toStdString();

    session.state = checkin::Session::State::Closed;
    ASSERT_TRUE(desk.saveSession(session));
    ASSERT_TRUE(r.prepare().ok);
    r.activate();
    r.type("5");
    r.drawScreen(); // 二等奖, from everyone
    const audit::ClassEntry first = descriptors(r).at(0).classes[0];
    EXPECT_EQ(first.rule, "checkin");
    EXPECT_EQ(first.count, 6);
    EXPECT_FALSE(first.file.isEmpty());

    // A latecomer checked in by staff after the hall's value was sealed: the next showing commits
    // to the new set, and the check names the change.
    r.engine->FormClose();
    session.state = checkin::Session::State::Open;
    ASSERT_TRUE(desk.saveSession(session));
    ASSERT_EQ(desk.checkIn(1, 2, lines[2], "", "2026-12-31 20:10:00").outcome, checkin::CheckinStore::Outcome::CheckedIn);
    session.state = checkin::Session::State::Closed;
    ASSERT_TRUE(desk.saveSession(session));
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    ASSERT_TRUE(r.prepare().ok);
    r.activate();
    EXPECT_EQ(descriptors(r).at(1).classes[0].count, 7);
    r.type("8");
    drawToEnd(r);
    for (const auto &[cls, line] : r.records()) {
        if (cls == 0) {
            EXPECT_TRUE(line == 2 || std::count(present.begin(), present.end(), line)) << "p" << line << " did not check in";
        }
    }
    QString said;
    EXPECT_EQ(bothChecks(anchorArgs(photos(r)) << r.store.folder.path(), &said), std::make_pair(3, 3)) << said.toStdString();
    EXPECT_GE(said.count("签到名单有变化"), 2) << "named by both checks: " << said.toStdString();
    EXPECT_TRUE(said.contains("（可抽 6 / 12 人）") && said.contains("（可抽 7 / 12 人）"));

    // The insider with the database adds a name to the kept present set: both checks fail.
    const QString digest = descriptors(r).at(1).classes[0].file;
    QByteArray kept;
    ASSERT_TRUE(audit::keptFile(r.store.qry, digest, kept));
    kept += lines[3].toUtf8() + '\n';
    r.exec("update w_auditfile set body='" + QString::fromLatin1(kept.toHex()) + "' where digest='" + digest + "'");
    said.clear();
    EXPECT_EQ(bothChecks(anchorArgs(photos(r)) << r.store.folder.path(), &said), std::make_pair(1, 1)) << said.toStdString();
}
