// Real draws are provable: every run the engine draws verifies stop by stop, with presets, with
// repeat wins on and off, across a resume and across a list changed between showings; the stop
// puts the audited pick on screen; the commitment is fixed before the first stop.
#include "EngineRig.h"

#include "audit/Digest.h"
#include "audit/Evidence.h"
#include "audit/Verify.h"

using namespace enginetest;

namespace
{

QString joined(const audit::VerifyResult &r)
{
    return r.lines.join('\n');
}

// Presses until the run has ended; a resume in between when asked.
void drawToEnd(Rig &r, int resumeAfter = -1, const std::function<void()> &betweenShowings = {})
{
    for (int screens = 0; r.act.CurClass != -1 && screens < 200; ++screens) {
        if (screens == resumeAfter) {
            r.engine->FormClose();
            if (betweenShowings)
                betweenShowings();
            r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
            r.activate();
        }
        r.drawScreen();
    }
    r.press(); // the press after the top class ends the run
    ASSERT_EQ(r.act.CurClass, -1);
}

} // namespace

TEST(AuditRun, RealRunsVerify)
{
    struct Case {
        const char *name;
        int rebingo;
        QStringList presets;
        int resumeAfter;
        bool listChanges;
    } cases[] = {
        {"presets, repeat wins off", 0, {"p1", "[二等奖]", "p3", "p4", "p3", "[一等奖]", "p9", "p4"}, -1, false},
        {"repeat wins on", 1, {"[三等奖]", "p2", "[一等奖]", "p2"}, -1, false},
        {"resumed mid-class", 0, {"[二等奖]", "p5"}, 3, false},
        {"resumed on a longer list", 0, {}, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.setClasses({{"一等奖", 2, 1}, {"二等奖", 5, 2}, {"三等奖", 6, 3}});
        r.writeEntrants(30);
        r.exec("update w_bingo set PersonList='" + r.act.s.personList + "' where id=1");
        r.act.s.rebingo = c.rebingo;
        if (!c.presets.isEmpty())
            r.writePresets("bingo.txt", c.presets);
        r.activate();
        const QString firstList = r.store.folder.file("first.txt");
        QFile::copy(r.act.s.personList, firstList);
        drawToEnd(r, c.resumeAfter, [&] {
            if (c.listChanges)
                r.writeEntrants(36); // latecomers at the end: the earlier lines keep their places
        });
        EXPECT_EQ(r.records().size(), 13u);

        const audit::VerifyResult db = audit::verifyDatabase(r.store.qry, r.engine->runId());
        audit::RunEvidence ev;
        QString err;
        ASSERT_TRUE(audit::loadRunEvidence(r.store.qry, r.engine->runId(), ev, &err));
        std::vector<audit::ListInput> lists{audit::readListFile(r.act.s.personList)};
        if (c.listChanges) {
            // The stops before the change need the list they were drawn from.
            EXPECT_EQ(db.outcome, audit::VerifyResult::Outcome::Failed);
            EXPECT_TRUE(db.lines.filter("第1次抽取").first().contains("名单与这次抽取时的名单不同"));
            lists.push_back(audit::readListFile(firstList));
        } else {
            EXPECT_EQ(db.outcome, audit::VerifyResult::Outcome::Verified) << joined(db).toStdString();
        }
        const audit::VerifyResult file = audit::verifyExport(audit::auditExportJson(ev), lists);
        EXPECT_EQ(file.outcome, audit::VerifyResult::Outcome::Verified) << joined(file).toStdString();
        EXPECT_EQ(file.lines.filter("：OK").size(), 7) << joined(file).toStdString();
    }
}

TEST(AuditRun, TheCommitmentIsFixedBeforeTheFirstStopAndTheStopShowsItsPick)
{
    Rig r;
    r.setClasses({{"一等奖", 6, 3, 9}}); // ten columns: one row on screen
    r.writeEntrants(50);
    r.activate();
    const QString commitment = r.engine->commitment();
    ASSERT_EQ(commitment.size(), 64);
    EXPECT_EQ(r.view.commitment, commitment.left(16));
    EXPECT_EQ(r.act.commitment, commitment);
    store::Query q(&r.store.db);
    q.setSql("select seed,commitment from w_run where id=" + QString::number(r.engine->runId()));
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.fieldText("commitment"), commitment);
    EXPECT_EQ(audit::commitmentOf(audit::fromHex256(q.fieldText("seed"))), commitment);

    r.drawScreen();
    // The screen after the stop shows exactly the recorded winners.
    const auto recs = r.records();
    ASSERT_EQ(recs.size(), 3u);
    QStringList shown;
    for (const auto &rec : recs)
        shown << "p" + QString::number(rec.second);
    EXPECT_EQ(r.view.screen, shown.join("    ") + "    ");

    // A resume goes on with the same seed.
    r.engine->FormClose();
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    r.activate();
    EXPECT_EQ(r.engine->commitment(), commitment);
    r.drawScreen();
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='start'"), 1);
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='stop'"), 2);
}

TEST(AuditRun, ARunWithNothingDrawnLeavesNoAudit)
{
    Rig r;
    r.setClasses({{"一等奖", 6, 3}});
    r.writeEntrants(50);
    r.activate();
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit"), 1);
    r.engine->FormClose();
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit"), 0);
    EXPECT_TRUE(r.act.commitment.isEmpty());
}

TEST(AuditRun, AVoidedWinnerVerifiesAndEachTamperWithTheVoidFails)
{
    const struct Tamper {
        const char *what;
        bool redrawn; // the replacement was drawn after the void
        const char *sql;
    } tampers[] = {
        {"none", true, nullptr},
        {"none, replacement not drawn yet", false, nullptr},
        {"void record removed, the chain going on after it", true, "delete from w_audit where kind='void'"},
        {"void record removed as the last record", false, "delete from w_audit where kind='void'"},
        {"voided winner's text edited", true,
         "update w_rundetail set bingoperson='x' where id=(select detailid from w_void)"},
        {"void taken back in the database", false, "delete from w_void"},
    };
    for (const Tamper &t : tampers) {
        SCOPED_TRACE(t.what);
        Rig r;
        r.setClasses({{"一等奖", 1, 1}, {"二等奖", 3, 2}});
        r.writeEntrants(10);
        r.exec("update w_bingo set PersonList='" + r.act.s.personList + "' where id=1");
        r.activate();
        r.drawScreen();
        const int id = r.scalar("select max(id) as n from w_rundetail");
        ASSERT_TRUE(r.engine->voidWinner(id));
        if (t.redrawn)
            r.drawScreen();
        if (t.sql)
            r.exec(QString::fromUtf8(t.sql));
        const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, r.engine->runId());
        EXPECT_EQ(v.outcome, t.sql ? audit::VerifyResult::Outcome::Failed : audit::VerifyResult::Outcome::Verified)
            << joined(v).toStdString();
    }
}
