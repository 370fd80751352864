// Anchored draws, as the engine draws them: the descriptor is the commitment, the public value
// typed on the run window is sealed at the first start, the winners follow from what was fixed
// and nothing else, and every real run verifies while every tamper fails, naming where.
#include "AuditHelpers.h"

#include "activity/ActivityStore.h"
#include "audit/Chain.h"
#include "audit/Digest.h"
#include "audit/Evidence.h"
#include "audit/Verify.h"
#include "results/Viewer.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QProcess>

#include <set>

using namespace enginetest;

TEST(AuditRun, RealRunsVerifyWithTheirReservationsNamed)
{
    struct Case {
        const char *name;
        int rebingo;
        QStringList presets;
        int resumeAfter;
        bool listChanges;
        QString value;
        Outcome outcome;
        const char *named; // a reservation the summary must name
    } cases[] = {
        {"a plain anchored draw", 0, {}, -1, false, "20261213", Outcome::Verified, nullptr},
        {"repeat wins on", 1, {}, -1, false, "7", Outcome::Verified, nullptr},
        {"resumed mid-class", 0, {}, 3, false, "42", Outcome::Verified, nullptr},
        {"presets", 0, {"p1", "[二等奖]", "p3", "p4", "p3", "[一等奖]", "p9", "p4"}, -1, false, "5", Outcome::Reserved,
         "内定中奖者"},
        {"presets, repeat wins on", 1, {"[三等奖]", "p2", "[一等奖]", "p2"}, -1, false, "5", Outcome::Reserved, "内定中奖者"},
        {"no public value", 0, {}, -1, false, "", Outcome::Reserved, "没有现场公开随机数"},
        {"list changed between showings", 0, {}, 2, true, "99", Outcome::Reserved,
         "在作废或变更之后没有新的公开随机数就抽取：第3次"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        setUp(r);
        r.act.s.rebingo = c.rebingo;
        if (!c.presets.isEmpty())
            r.writePresets("bingo.txt", c.presets);
        r.activate();
        r.type(c.value);
        const QString firstList = r.store.folder.file("first.txt");
        QFile::copy(r.act.s.personList, firstList);
        drawToEnd(r, c.resumeAfter, [&] {
            if (!c.listChanges)
                return;
            // Latecomers at the top and the end: every earlier winner moves to another line.
            QStringList lines{"late0", "late1"};
            for (int i = 0; i < 34; ++i)
                lines << "p" + QString::number(i);
            r.writeEntrants(lines);
        });
        EXPECT_EQ(r.records().size(), 13u);

        EXPECT_TRUE(r.view.large); // the final record, large, to photograph
        EXPECT_EQ(r.view.head, r.engine->recordHead().left(16));
        const audit::VerifyResult db = audit::verifyDatabase(r.store.qry, r.engine->runId(), photos(r));
        audit::RunEvidence ev;
        QString err;
        ASSERT_TRUE(audit::loadRunEvidence(r.store.qry, r.engine->runId(), ev, &err));
        std::vector<audit::ListInput> lists{audit::readListFile(r.act.s.personList)};
        if (c.listChanges) {
            // The stops before the change need the list they were drawn from.
            EXPECT_EQ(db.outcome, Outcome::Failed);
            lists.push_back(audit::readListFile(firstList));
        } else {
            EXPECT_EQ(db.outcome, c.outcome) << joined(db).toStdString();
        }
        std::vector<audit::ListInput> presets;
        if (!c.presets.isEmpty())
            presets.push_back(audit::readListFile(r.store.folder.file("bingo.txt")));
        const audit::VerifyResult file = audit::verifyExport(audit::auditExportJson(ev), lists, presets, photos(r));
        EXPECT_EQ(file.outcome, c.outcome) << joined(file).toStdString();

        // The same verdict from both checks, on the export with its files and on the database.
        const QString exportFile = r.store.folder.file("audit.json");
        ASSERT_TRUE(testutil::writeFile(exportFile, audit::auditExportJson(ev)));
        QStringList args = anchorArgs(photos(r)) + QStringList{"--audit", exportFile, "--list", r.act.s.personList};
        if (c.listChanges)
            args << "--list" << firstList;
        if (!c.presets.isEmpty())
            args << "--presets" << r.store.folder.file("bingo.txt");
        QString out;
        EXPECT_EQ(bothChecks(args, &out), std::make_pair(int(c.outcome), int(c.outcome))) << out.toStdString();
        if (!c.listChanges) {
            out.clear();
            EXPECT_EQ(bothChecks(anchorArgs(photos(r)) << r.store.folder.path(), &out),
                      std::make_pair(int(c.outcome), int(c.outcome)))
                << out.toStdString();
        }
        EXPECT_EQ(file.lines.filter(QRegularExpression("第\\d+次抽取.*：OK")).size(), 7) << joined(file).toStdString();
        if (c.named) {
            EXPECT_TRUE(joined(file).contains(QString::fromUtf8(c.named))) << joined(file).toStdString();
        }
    }
}

TEST(AuditRun, TheSameListSavedInUtf8WithOtherLineEndsStillMatches)
{
    Rig r;
    setUp(r);
    r.writeEntrants(QStringList{"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十", "郑一", "冯二", "陈三",
                                "褚四", "卫五", "蒋六", "沈七", "韩八", "杨九", "朱十"});
    r.setClasses({{"一等奖", 3, 3}});
    r.activate();
    r.type("8");
    drawToEnd(r);
    audit::RunEvidence ev;
    QString err;
    ASSERT_TRUE(audit::loadRunEvidence(r.store.qry, r.engine->runId(), ev, &err));
    const QString utf8 = r.store.folder.file("utf8.txt");
    QByteArray text = QString::fromUtf8(platform::fromAnsi(testutil::readFile(r.act.s.personList)).toUtf8()).toUtf8();
    text.replace("\r\n", "\n");
    ASSERT_TRUE(testutil::writeFile(utf8, "\xEF\xBB\xBF" + text + "\n\n"));
    const audit::VerifyResult v =
        audit::verifyExport(audit::auditExportJson(ev), {audit::readListFile(utf8)}, {}, photos(r));
    EXPECT_EQ(v.outcome, Outcome::Verified) << joined(v).toStdString();
    // Matched by content, and nothing said about how the file was saved.
    EXPECT_FALSE(joined(v).contains("编码")) << joined(v).toStdString();
}

TEST(AuditRun, TheExportCopiesTheListAndPresetFileAsDrawnAndReadsAsText)
{
    Rig r;
    setUp(r);
    r.writePresets("bingo.txt", {"[一等奖]", "p3"});
    r.activate();
    r.type("12");
    drawToEnd(r);
    results::Viewer viewer;
    viewer.setSource(&r.store.qry, 1);
    viewer.listRuns();
    QTemporaryDir outDir; // elsewhere than the program folder, where the files were drawn from
    const auto file = [&](const QString &name) { return outDir.filePath(name); };
    QString reason;
    ASSERT_TRUE(viewer.exportAudit(file("抽奖.json"), &reason)) << reason.toStdString();
    EXPECT_EQ(testutil::readFile(file("抽奖-名单.txt")), testutil::readFile(r.act.s.personList));
    EXPECT_EQ(testutil::readFile(file("抽奖-内定名单.txt")), testutil::readFile(r.store.folder.file("bingo.txt")));
    // Readable: one record a line, each exactly the text its hash covers.
    const QByteArray json = testutil::readFile(file("抽奖.json"));
    const auto texts = chainTexts(r, r.engine->runId());
    for (const QString &t : texts)
        EXPECT_TRUE(json.contains("\n    " + t.toUtf8())) << t.toStdString();
    QString log;
    EXPECT_EQ(bothChecks({"--audit", file("抽奖.json"), "--list", file("抽奖-名单.txt"), "--presets",
                          file("抽奖-内定名单.txt")},
                         &log),
              std::make_pair(3, 3))
        << log.toStdString();
    EXPECT_TRUE(log.contains("内定中奖者 1 人")) << log.toStdString();
    // The program's own list, byte for byte: nothing to say about encodings or line ends.
    EXPECT_FALSE(log.contains("编码")) << log.toStdString();
}

TEST(AuditRun, AVoidAndItsRedrawVerifyWithTheVoidCounted)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 3, 2}});
    r.writeEntrants(10);
    r.exec("update w_bingo set PersonList='" + r.act.s.personList + "' where id=1");
    r.activate();
    r.type("31");
    r.drawScreen();
    const int id = r.scalar("select max(id) as n from w_rundetail");
    ASSERT_TRUE(r.engine->voidWinner(id));
    EXPECT_EQ(r.view.head, audit::shortCommitment(r.engine->recordHead()));
    drawToEnd(r);
    const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, r.engine->runId());
    EXPECT_EQ(v.outcome, Outcome::Reserved) << joined(v).toStdString();
    EXPECT_TRUE(joined(v).contains("作废的中奖者 1 人")) << joined(v).toStdString();
}

// The preset file switched mid-run (F6 on the main window) under "不允许重复中奖": the drawn
// set survives the new descriptor, nobody wins twice, and both checks pass with both files.
TEST(AuditRun, APresetSwitchMidRunDrawsNoOneTwice)
{
    Rig r;
    setUp(r, 14); // 13 winners of 14: any winner drawn again would show
    r.writePresets("bingo.txt", {"[二等奖]", "p3"});
    const QString firstPresets = r.store.folder.file("first-presets.txt");
    QFile::copy(r.store.folder.file("bingo.txt"), firstPresets);
    r.activate();
    r.type("6");
    for (int s = 0; s < 3; ++s)
        r.drawScreen();
    r.engine->FormClose();
    r.writePresets("bingo.txt", {"[一等奖]", "p5"});
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    r.activate();
    EXPECT_EQ(r.engine->drawnCount(), 8);
    drawToEnd(r);

    std::set<int> seen;
    for (const auto &[cls, line] : r.records())
        EXPECT_TRUE(seen.insert(line).second) << "line " << line << " won twice";
    EXPECT_EQ(seen.size(), 13u);

    audit::RunEvidence ev;
    QString err;
    ASSERT_TRUE(audit::loadRunEvidence(r.store.qry, r.engine->runId(), ev, &err));
    const QString exportFile = r.store.folder.file("audit.json");
    ASSERT_TRUE(testutil::writeFile(exportFile, audit::auditExportJson(ev)));
    QString out;
    // Consistent; the presets and the change after the seal are reservations.
    EXPECT_EQ(bothChecks({"--audit", exportFile, "--list", r.act.s.personList, "--presets", firstPresets,
                          "--presets", r.store.folder.file("bingo.txt")},
                         &out),
              std::make_pair(3, 3))
        << out.toStdString();
    EXPECT_FALSE(out.contains("不符")) << out.toStdString();
    // Without the first file, the stops drawn with it cannot be checked.
    EXPECT_EQ(bothChecks({"--audit", exportFile, "--list", r.act.s.personList, "--presets",
                          r.store.folder.file("bingo.txt")}),
              std::make_pair(1, 1));

    // The results viewer's export carries both, the one switched away as the program kept it.
    results::Viewer viewer;
    viewer.setSource(&r.store.qry, 1);
    viewer.listRuns();
    QTemporaryDir outDir;
    QString reason;
    ASSERT_TRUE(viewer.exportAudit(outDir.filePath("a.json"), &reason)) << reason.toStdString();
    QStringList exported{"--audit", outDir.filePath("a.json"), "--list", outDir.filePath("a-名单.txt")};
    for (const QString &f : QDir(outDir.path()).entryList({"a-内定名单*.txt"}))
        exported << "--presets" << outDir.filePath(f);
    EXPECT_EQ(exported.size(), 8) << exported.join(' ').toStdString();
    out.clear();
    EXPECT_EQ(bothChecks(exported, &out), std::make_pair(3, 3)) << out.toStdString();
}

// Drop and reopen, crash before the first stop: once the commitment was on screen and a digit
// typed, the run comes back with its commitment and value, whatever ended the showing; so the
// next winners cannot be drawn again from a new seed.
TEST(AuditRun, AShownCommitmentWithATypedDigitIsNeverDropped)
{
    enum class Leave { Close, Crash };
    const struct {
        const char *name;
        QString typed;
        int backspaces;
        bool start; // sealed by the first start, names rolling
        Leave leave;
        QString resumedValue; // empty: the run was dropped
    } cases[] = {
        {"typed, window closed", "5150", 0, false, Leave::Close, "5150"},
        {"typed, crash", "5150", 0, false, Leave::Crash, "5150"},
        {"typed and rubbed out, closed", "51", 2, false, Leave::Close, "-"},
        {"sealed, rolling, crash", "77", 0, true, Leave::Crash, "77"},
        {"nothing typed, closed", "", 0, false, Leave::Close, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        setUp(r);
        r.activate();
        const QString commitment = r.engine->commitment();
        const int run = r.engine->runId();
        r.type(c.typed);
        for (int i = 0; i < c.backspaces; ++i)
            r.engine->FormKeyDown(Qt::Key_Backspace);
        if (c.start)
            r.press();
        if (c.leave == Leave::Close) {
            r.engine->FormClose();
        } else {
            r.engine.reset(); // no close: the process died
        }
        // What the main window does at every start and tab change.
        ActivityStore(r.store.qry).removeRunsWithoutWinners();
        r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
        r.activate();
        if (c.resumedValue.isEmpty()) {
            EXPECT_NE(r.engine->commitment(), commitment);
            EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='deleted' and runid=" +
                               QString::number(run)),
                      1);
            continue;
        }
        EXPECT_EQ(r.engine->runId(), run);
        EXPECT_EQ(r.engine->commitment(), commitment);
        EXPECT_EQ(r.engine->publicValue(), c.resumedValue == "-" ? QString() : c.resumedValue);
        EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='deleted'"), 0);
        if (c.resumedValue == "-")
            r.type("9");
        drawToEnd(r);
        EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='descriptor'"), 1);
        EXPECT_EQ(audit::verifyDatabase(r.store.qry, run, photos(r)).outcome, Outcome::Verified);
    }
}

// Choices after the seal: a void or a changed per-stop number is followed by a new public value,
// and the stop after it depends on that value, so foreknowledge of the seed cannot aim it. Going
// on without one is allowed and named.
TEST(AuditRun, AChoiceIsFollowedByANewPublicValue)
{
    const struct {
        const char *name;
        bool voiding;    // else the per-stop number of the class is changed between showings
        QString value;   // the new value typed, empty for none
        Outcome outcome;
        const char *named;
    } cases[] = {
        {"void, new value", true, "42", Outcome::Reserved, "作废的中奖者 1 人"},
        {"void, none", true, "", Outcome::Reserved, "在作废或变更之后没有新的公开随机数就抽取：第2次"},
        {"per-stop number, new value", false, "42", Outcome::Verified, nullptr},
        {"per-stop number, none", false, "", Outcome::Reserved, "在作废或变更之后没有新的公开随机数就抽取：第2次"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        setUp(r);
        r.activate();
        r.type("31");
        r.drawScreen();
        EXPECT_FALSE(r.view.askingNew);
        if (c.voiding) {
            ASSERT_TRUE(r.engine->voidWinner(r.scalar("select max(id) as n from w_rundetail")));
        } else {
            r.engine->FormClose();
            r.act.classes[2].rec.ScreenNum = 2;
            r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
            r.activate();
        }
        // The hall is asked; the value typed so far is the new one.
        EXPECT_TRUE(r.view.askingNew);
        EXPECT_TRUE(r.view.publicOpen);
        EXPECT_TRUE(r.engine->publicValue().isEmpty());
        EXPECT_TRUE(r.view.texts().contains(run::DrawEngine::kNewValueText));
        r.type(c.value);
        r.drawScreen();
        EXPECT_FALSE(r.view.askingNew);
        r.type("5"); // taken no more
        drawToEnd(r);
        EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='public'"), c.value.isEmpty() ? 1 : 2);

        QString out;
        const std::pair<int, int> verdict = bothChecks(anchorArgs(photos(r)) << r.store.folder.path(), &out);
        EXPECT_EQ(verdict, std::make_pair(int(c.outcome), int(c.outcome))) << out.toStdString();
        if (c.named) {
            EXPECT_TRUE(out.contains(QString::fromUtf8(c.named))) << out.toStdString();
        }
        if (c.value.isEmpty())
            continue;
        // The stop after the choice follows the new value: another value gives other winners.
        rewriteChain(r, r.engine->runId(), [](std::vector<audit::Record> &recs) {
            firstOf(recs, audit::Kind::Public, 1)->value = "43";
        });
        const audit::VerifyResult moved = audit::verifyDatabase(r.store.qry, r.engine->runId());
        EXPECT_EQ(moved.outcome, Outcome::Failed);
        EXPECT_TRUE(joined(moved).contains(QRegularExpression("第2次抽取（三等奖）：不符 — .*重算应为")))
            << joined(moved).toStdString();
    }
}

TEST(AuditRun, TheSamePublicValueReplaysTheSameWinnersAndAnotherGivesOthers)
{
    Rig r;
    r.setClasses({{"一等奖", 3, 3}, {"二等奖", 10, 5}});
    r.writeEntrants(400);
    r.writePresets("bingo.txt", {"[一等奖]", "p7"});
    r.activate();
    const int run = r.engine->runId();
    const QString commitment = r.engine->commitment();
    // Back to the moment the window opened: the run's row, seed and descriptor as they were.
    const auto replay = [&](const QString &value) {
        r.engine->FormClose();
        r.exec("delete from w_audit where runid=" + QString::number(run) + " and seq>0");
        r.exec("delete from w_rundetail");
        r.exec("update w_run set curclass=1,curbingonum=0 where id=" + QString::number(run));
        r.exec("update w_bingo set runid=" + QString::number(run) + " where id=1");
        r.act.CurClass = 1;
        r.act.CurBingoNum = 0;
        r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
        r.activate();
        EXPECT_EQ(r.engine->commitment(), commitment);
        r.type(value);
        for (int s = 0; s < 3; ++s)
            r.drawScreen();
        return r.records();
    };
    r.type("123");
    for (int s = 0; s < 3; ++s)
        r.drawScreen();
    const auto first = r.records();
    ASSERT_EQ(first.size(), 13u);
    r.rng.gen.seed(999); // the roll differs, and the stops must not care
    EXPECT_EQ(replay("123"), first);
    EXPECT_NE(replay("124"), first);
    EXPECT_NE(replay(""), first);
}

TEST(AuditRun, ThePublicValueIsTypedBeforeTheFirstStartAndSealedByIt)
{
    Rig r;
    setUp(r);
    r.activate();
    EXPECT_TRUE(r.view.publicOpen);
    r.type("1234");
    r.engine->FormKeyDown(Qt::Key_Backspace);
    r.engine->FormKeyDown(Qt::Key_A); // no digit
    EXPECT_EQ(r.engine->publicValue(), "123");
    EXPECT_EQ(r.view.publicValue, "123");
    r.type(QString(70, u'9'));
    EXPECT_EQ(r.engine->publicValue().size(), 64);
    for (int i = 0; i < 61; ++i)
        r.engine->FormKeyDown(Qt::Key_Backspace);
    EXPECT_EQ(r.engine->publicValue(), "123");
    // The commitment is shown large before the first stop, and no record head yet.
    EXPECT_EQ(r.view.commitment, r.engine->commitment().left(16));
    EXPECT_TRUE(r.view.large);
    EXPECT_TRUE(r.view.head.isEmpty());

    r.press(); // the first start seals it
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='public'"), 1);
    EXPECT_FALSE(r.view.publicOpen);
    r.press();
    r.type("5");
    EXPECT_EQ(r.engine->publicValue(), "123");
    EXPECT_FALSE(r.view.large);
    EXPECT_EQ(r.view.head, r.engine->recordHead().left(16));

    // A resume keeps the sealed value; digits still do nothing.
    r.reopen();
    r.type("5");
    EXPECT_EQ(r.engine->publicValue(), "123");
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='public'"), 1);
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='descriptor'"), 1);
}

TEST(AuditRun, HideCommitmentShowsNoAnchorAndTheDescriptorSaysSo)
{
    Rig r;
    setUp(r);
    ASSERT_TRUE(testutil::writeFile(r.store.folder.file("win.ini"), "[clwin]\r\nHideCommitment=1\r\n"));
    r.activate();
    EXPECT_TRUE(r.view.commitment.isEmpty());
    drawToEnd(r);
    EXPECT_TRUE(r.view.head.isEmpty());
    const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, r.engine->runId());
    EXPECT_EQ(v.outcome, Outcome::Reserved);
    EXPECT_TRUE(joined(v).contains("没有显示承诺")) << joined(v).toStdString();
}

TEST(AuditRun, DeletedClearedAndEmptyRunsKeepTheirChains)
{
    Rig r;
    setUp(r);
    r.activate();
    const int empty = r.engine->runId();
    r.engine->FormClose(); // nothing drawn: the row goes, its chain stays
    EXPECT_EQ(r.scalar("select count(*) as n from w_run"), 0);
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='deleted' and runid=" + QString::number(empty)), 1);

    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    r.activate();
    r.type("8");
    r.drawScreen();
    const int drawn = r.engine->runId();
    ASSERT_NE(drawn, empty);
    r.engine->FormClose();
    // Deleted as the results viewer deletes: its winner rows and row go, the chain stays.
    QString err;
    ASSERT_TRUE(audit::appendDeleted(r.store.qry, drawn, "viewer", &err)) << err.toStdString();
    r.exec("delete from w_rundetail where runid=" + QString::number(drawn));
    r.exec("delete from w_run where id=" + QString::number(drawn));

    // Cleared on the main window: the same.
    r.act.CurClass = -1; // the viewer's deletion ended the run in progress
    r.act.CurBingoNum = 0;
    r.exec("update w_bingo set runid=-1 where id=1");
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    r.activate();
    r.drawScreen();
    const int cleared = r.engine->runId();
    ASSERT_GT(cleared, drawn);
    r.engine->FormClose();
    ActivityStore(r.store.qry).clearDraw(r.act);
    EXPECT_EQ(r.scalar("select count(*) as n from w_run where id=" + QString::number(cleared)), 0);
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='deleted' and runid=" + QString::number(cleared)), 1);

    // Each run passes on its own with its reservation named; the run after the one deleted once
    // its value was typed fails, naming it (it could be a second chance).
    const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, -1);
    EXPECT_EQ(v.outcome, Outcome::Failed) << joined(v).toStdString();
    EXPECT_EQ(v.lines.filter("保留：抽奖已被删除或清除").size(), 3) << joined(v).toStdString();
    EXPECT_TRUE(joined(v).contains("第1次抽取（三等奖）：OK")) << joined(v).toStdString();
    EXPECT_TRUE(joined(v).contains(QStringLiteral("不符：抽奖 #%1").arg(drawn))) << joined(v).toStdString();
    EXPECT_EQ(audit::verifyDatabase(r.store.qry, drawn).outcome, Outcome::Reserved);

    // Without its deleted record, a vanished run is a failure.
    r.exec("delete from w_audit where kind='deleted' and runid=" + QString::number(drawn));
    EXPECT_EQ(audit::verifyDatabase(r.store.qry, drawn).outcome, Outcome::Failed);
}

// Planned aborts: a trigger makes stops fail, in the hope that the next try draws others. Each
// try keeps the number and the winners, across a reopening too, and the record says retried.
TEST(AuditRun, AStopThatCannotBeRecordedIsDrawnAgainWithItsNumberAndWinners)
{
    Rig r;
    setUp(r);
    r.activate();
    r.type("3");
    r.drawScreen();
    r.exec("create trigger refuse before insert on w_rundetail begin select raise(abort,'disk full'); end");
    r.drawScreen();
    r.drawScreen();
    r.reopen();
    r.drawScreen();
    EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='aborted'"), 3);
    r.exec("drop trigger refuse");
    r.drawScreen();
    drawToEnd(r);

    std::vector<audit::StoredRecord> stored;
    QString err;
    ASSERT_TRUE(audit::readChain(r.store.qry, r.engine->runId(), stored, &err));
    std::vector<std::vector<qint64>> tries; // the winners of every try of stop 2
    std::vector<int> numbers;
    for (const audit::ParsedRecord &p : audit::parseChain(stored)) {
        if (p.rec.kind == audit::Kind::Aborted)
            tries.push_back(p.rec.abortedLines);
        if (p.rec.kind == audit::Kind::Stop && p.rec.stop == 2) {
            tries.emplace_back();
            for (const audit::RecordWinner &w : p.rec.winners)
                tries.back().push_back(w.line);
        }
        if (p.rec.kind == audit::Kind::Stop || p.rec.kind == audit::Kind::Aborted)
            numbers.push_back(p.rec.stop);
    }
    ASSERT_EQ(tries.size(), 4u);
    for (const auto &t : tries)
        EXPECT_EQ(t, tries[0]);
    EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.begin() + 6), (std::vector<int>{1, 2, 2, 2, 2, 3}));

    const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, r.engine->runId(), photos(r));
    EXPECT_EQ(v.outcome, Outcome::Verified) << joined(v).toStdString();
    EXPECT_TRUE(joined(v).contains("重抽第2次未能保存的抽取，中奖者与当时相同")) << joined(v).toStdString();
    EXPECT_EQ(bothChecks(anchorArgs(photos(r)) << r.store.folder.path()), std::make_pair(0, 0));

    // The retry moved to a number of its own draws others: no record of it passes.
    rewriteChain(r, r.engine->runId(), [](std::vector<audit::Record> &recs) {
        for (audit::Record &rec : recs) {
            if ((rec.kind == audit::Kind::Stop || rec.kind == audit::Kind::Aborted) && rec.stop >= 2)
                rec.stop += rec.kind == audit::Kind::Stop ? 1 : 0;
        }
    });
    const audit::VerifyResult moved = audit::verifyDatabase(r.store.qry, r.engine->runId());
    EXPECT_EQ(moved.outcome, Outcome::Failed) << joined(moved).toStdString();
}

// The verdict needs the photographs: the commitment and the final record. Without them a made-up
// or cut-off chain would look as good as a real one.
TEST(AuditRun, ThePhotographsDecideTheVerdict)
{
    Rig r;
    setUp(r);
    r.activate();
    r.type("1618");
    r.drawScreen();
    const QString afterFirst = r.engine->recordHead().left(16);
    drawToEnd(r);
    const QString commitment = r.engine->commitment().left(16);
    const QString last = r.engine->recordHead().left(16);
    audit::RunEvidence ev;
    QString err;
    ASSERT_TRUE(audit::loadRunEvidence(r.store.qry, r.engine->runId(), ev, &err));
    const QString whole = r.store.folder.file("audit.json");
    ASSERT_TRUE(testutil::writeFile(whole, audit::auditExportJson(ev)));

    // The tail cut by whoever holds the seed: the last two stops dropped, the end written anew.
    std::vector<audit::Record> recs;
    for (const audit::ParsedRecord &p : audit::parseChain(ev.records))
        recs.push_back(p.rec);
    int dropped = 0;
    for (size_t i = recs.size(); i-- > 0 && dropped < 2;) {
        if (recs[i].kind == audit::Kind::Stop) {
            recs.erase(recs.begin() + qsizetype(i));
            ++dropped;
        }
    }
    audit::RunEvidence cutEv = ev;
    cutEv.records.clear();
    QString prev = audit::genesisHash();
    for (audit::Record &rec : recs) {
        rec.prev = prev;
        const QString text = audit::recordText(rec);
        prev = audit::recordHash(text);
        cutEv.records.push_back({int(cutEv.records.size()), text, QString()});
    }
    const QString cut = r.store.folder.file("cut.json");
    ASSERT_TRUE(testutil::writeFile(cut, audit::auditExportJson(cutEv)));

    const auto files = [&](const QString &audit) { return QStringList{"--audit", audit, "--list", r.act.s.personList}; };
    const struct {
        const char *name;
        QStringList args;
        int code;
        const char *named;
    } cases[] = {
        {"no photographs", files(whole), 3, "未对照现场照片核对"},
        {"the commitment alone", QStringList{"--commitment", commitment} + files(whole), 3, "未对照现场照片核对"},
        {"commitment and final record", QStringList{"--commitment", commitment, "--head", last} + files(whole), 0,
         nullptr},
        {"a record after the first stop", QStringList{"--commitment", commitment, "--head", afterFirst} + files(whole),
         3, "不是最后一条"},
        {"another run's commitment", QStringList{"--commitment", "0123456789abcdef", "--head", last} + files(whole), 1,
         "0123456789abcdef"},
        {"the tail cut, final record", QStringList{"--commitment", commitment, "--head", last} + files(cut), 1,
         "不在记录链中"},
        {"the tail cut, a record after the first stop",
         QStringList{"--commitment", commitment, "--head", afterFirst} + files(cut), 3, "不是最后一条"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString out;
        EXPECT_EQ(bothChecks(c.args, &out), std::make_pair(c.code, c.code)) << out.toStdString();
        if (c.named) {
            EXPECT_TRUE(out.contains(QString::fromUtf8(c.named))) << out.toStdString();
        }
    }

    // Every commitment the hall photographed in the activity, each with its final record.
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    r.activate();
    r.type("2");
    drawToEnd(r);
    ASSERT_NE(r.engine->commitment().left(16), commitment);
    const QStringList both{"--commitment", commitment, "--head", last, "--commitment", r.engine->commitment().left(16),
                           "--head", r.engine->recordHead().left(16)};
    QString out;
    EXPECT_EQ(bothChecks(both + QStringList{r.store.folder.path()}, &out), std::make_pair(0, 0)) << out.toStdString();
    EXPECT_EQ(bothChecks(both + QStringList{"--commitment", "0123456789abcdef", r.store.folder.path()}),
              std::make_pair(1, 1));
}

// A hostile file of a few KB: a class of total = per-stop = 10^9. Both checks answer with a
// verdict, not a refusal for want of memory, within 500 MB of address space.
// clang says so through __has_feature, gcc through __SANITIZE_ADDRESS__.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ASAN_BY_CLANG 1
#endif
#endif
#ifndef ASAN_BY_CLANG
#define ASAN_BY_CLANG 0
#endif

TEST(AuditRun, AStopOfABillionIsCheckedWithoutAllocatingIt)
{
    Rig r;
    r.setClasses({{"一等奖", 3, 3}});
    r.writeEntrants(10);
    r.activate();
    r.type("9");
    drawToEnd(r);
    audit::RunEvidence ev;
    QString err;
    ASSERT_TRUE(audit::loadRunEvidence(r.store.qry, r.engine->runId(), ev, &err));
    std::vector<audit::Record> recs;
    for (const audit::ParsedRecord &p : audit::parseChain(ev.records))
        recs.push_back(p.rec);
    const int billion = 1'000'000'000;
    QString prev = audit::genesisHash();
    ev.records.clear();
    for (audit::Record &rec : recs) {
        if (rec.kind == audit::Kind::Descriptor)
            rec.classes[0].total = rec.classes[0].screen = billion;
        if (rec.kind == audit::Kind::Stop)
            rec.total = rec.screen = billion;
        rec.prev = prev;
        const QString text = audit::recordText(rec);
        prev = audit::recordHash(text);
        ev.records.push_back({int(ev.records.size()), text, QString()});
    }
    const QByteArray json = audit::auditExportJson(ev);
    ASSERT_LT(json.size(), 4096);
    const QString file = r.store.folder.file("hostile.json");
    ASSERT_TRUE(testutil::writeFile(file, json));

    const QStringList args{"--audit", file, "--list", r.act.s.personList};
    for (const QStringList &command : {QStringList{QStringLiteral(CLWIN_VERIFY)} + args,
                                       QStringList{"python3", QStringLiteral(CLWIN_VERIFY_PY)} + args}) {
        SCOPED_TRACE(command.first().toStdString());
        QProcess p;
#if defined(__SANITIZE_ADDRESS__) || ASAN_BY_CLANG
        // The address sanitizer reserves far more address space than any limit worth setting.
        p.start(command.first(), command.mid(1));
#else
        p.start("/bin/sh", QStringList{"-c", "ulimit -v 512000 && exec \"$0\" \"$@\""} + command);
#endif
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // The recorded winners are three; a screen of 10^9 over ten entrants draws all ten.
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString() << p.readAllStandardError().toStdString();
    }
}

TEST(AuditRun, EachTamperFailsNamingWhere)
{
    using Recs = std::vector<audit::Record>;
    struct Tamper {
        const char *name;
        std::function<void(Rig &, int run)> apply;
        QString failing; // the label whose line must say 不符 ("" = the run itself)
        audit::Anchors anchors = {};
    };
    const auto edit = [](std::function<void(Recs &)> f) { return [f](Rig &r, int run) { rewriteChain(r, run, f); }; };
    // Photographed on the run window after the first stop.
    QString headAfterFirstStop;
    const Tamper tampers[] = {
        {"a stop's inputs changed until a chosen entrant wins, winners rewritten, chain re-hashed",
         edit([](Recs &rs) {
             audit::Record *s = firstOf(rs, audit::Kind::Stop, 0);
             s->screen = 2; // one winner fewer
             s->winners.pop_back();
         }),
         "第1次抽取"},
        {"the public value changed until a chosen entrant wins, everything re-hashed",
         edit([](Recs &rs) { firstOf(rs, audit::Kind::Public)->value = "99"; }), "",
         {}},
        {"a winner changed",
         [](Rig &r, int) {
             // The next line of the list, so the tamper changes the winner whoever was drawn.
             r.exec("update w_rundetail set personline=(personline+1)%30, bingoperson='p'||((personline+1)%30) "
                    "where id=(select min(id) from w_rundetail)");
         },
         "第1次抽取"},
        {"a winner changed in the record and the row, chain re-hashed",
         [](Rig &r, int run) {
             int line = -1;
             rewriteChain(r, run, [&](Recs &rs) {
                 audit::RecordWinner &w = firstOf(rs, audit::Kind::Stop, 1)->winners[0];
                 line = w.line == 0 ? 1 : 0;
                 w.line = line;
                 w.text = "p" + QString::number(line);
             });
             r.exec(QString("update w_rundetail set bingoperson='p%1',personline='%1' where id=(select min(id) from "
                            "w_rundetail where classid=2)+3")
                        .arg(line));
         },
         "第2次抽取"},
        {"a record deleted", [](Rig &r, int) { r.exec("delete from w_audit where seq=3"); }, "第3次抽取"},
        {"two records swapped",
         [](Rig &r, int) {
             r.exec("update w_audit set seq=-1 where seq=3");
             r.exec("update w_audit set seq=3 where seq=4");
             r.exec("update w_audit set seq=4 where seq=-1");
         },
         "第3次抽取"},
        {"a record inserted, chain re-hashed",
         edit([](Recs &rs) {
             audit::Record extra = *firstOf(rs, audit::Kind::Stop, 0);
             extra.kind = audit::Kind::Aborted;
             extra.reason = "x";
             rs.insert(rs.begin() + 3, extra);
         }),
         "第1次抽取（未能保存）"},
        {"a stripped audit",
         [](Rig &r, int run) {
             r.exec("delete from w_audit");
             r.exec("update w_run set seed=null,commitment=null where id=" + QString::number(run));
         },
         ""},
        {"count raised", edit([](Recs &rs) { rs[0].listCount = 35; }), "描述记录"},
        {"count lowered", edit([](Recs &rs) { rs[0].listCount = 3; }), "描述记录"},
        {"excluded raised", edit([](Recs &rs) { firstOf(rs, audit::Kind::Stop, 1)->excludedCount = 29; }), "第2次抽取"},
        {"repeat flipped", edit([](Recs &rs) { rs[0].repeatWins = true; }), "第"},
        {"before changed", edit([](Recs &rs) { firstOf(rs, audit::Kind::Stop, 1)->drawnInClass = 0; }), "第2次抽取"},
        {"total changed", edit([](Recs &rs) { firstOf(rs, audit::Kind::Stop, 1)->total = 7; }), "第2次抽取"},
        {"drawn changed on a later descriptor",
         edit([](Recs &rs) {
             audit::Record d = rs[0];
             d.drawn = {0, 1, 2};
             rs.insert(rs.begin() + 4, d);
         }),
         "第5条记录"},
        {"a line of the list changed",
         [](Rig &r, int) {
             QByteArray list = testutil::readFile(r.act.s.personList);
             list.replace("p17\r\n", "p17x\r\n");
             testutil::writeFile(r.act.s.personList, list);
         },
         "描述记录"},
        {"the seed replaced",
         edit([](Recs &rs) { firstOf(rs, audit::Kind::End)->seed = audit::hex(audit::osRandom()); }), ""},
        {"the commitment replaced",
         [](Rig &r, int run) { r.exec("update w_run set commitment='" + audit::commitmentOf("x") + "' where id=" + QString::number(run)); },
         ""},
        {"a cut-off tail checked against a photographed head",
         [](Rig &r, int run) { r.exec("delete from w_audit where runid=" + QString::number(run) + " and seq>=4"); }, "",
         {}},
    };
    for (const Tamper &t : tampers) {
        SCOPED_TRACE(t.name);
        Rig r;
        setUp(r);
        r.activate();
        r.type("2718");
        r.drawScreen();
        headAfterFirstStop = r.engine->recordHead().left(16);
        drawToEnd(r);
        const int run = r.engine->runId();
        // The photographs: the commitment and the final record.
        audit::Anchors anchors = photos(r);
        // The public-value grind: caught even by a head photographed after the first stop.
        if (QString(t.name).startsWith("the public value"))
            anchors.heads = QStringList{headAfterFirstStop};
        ASSERT_NE(audit::verifyDatabase(r.store.qry, run, anchors).outcome, Outcome::Failed)
            << joined(audit::verifyDatabase(r.store.qry, run, anchors)).toStdString();
        const QStringList args = anchorArgs(anchors) + QStringList{"--run", QString::number(run), r.store.folder.path()};
        t.apply(r, run);
        const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, run, anchors);
        EXPECT_EQ(v.outcome, Outcome::Failed) << joined(v).toStdString();
        QString out;
        EXPECT_EQ(bothChecks(args, &out), std::make_pair(1, 1)) << out.toStdString();
        bool named = false;
        for (const QString &l : v.lines)
            named = named || (l.contains("不符") && (t.failing.isEmpty() || l.trimmed().startsWith(t.failing)));
        EXPECT_TRUE(named) << joined(v).toStdString();
    }
}

TEST(AuditRun, AnEmptyExportAndHostileInputAreRefusedNeverCrashing)
{
    Rig r;
    setUp(r);
    r.activate();
    r.type("1");
    drawToEnd(r);
    audit::RunEvidence ev;
    QString err;
    ASSERT_TRUE(audit::loadRunEvidence(r.store.qry, r.engine->runId(), ev, &err));
    const QByteArray json = audit::auditExportJson(ev);
    const std::vector<audit::ListInput> list{audit::readListFile(r.act.s.personList)};
    EXPECT_EQ(audit::verifyExport(json, list, {}, photos(r)).outcome, Outcome::Verified);

    audit::RunEvidence none = ev;
    none.records.clear();
    EXPECT_EQ(audit::verifyExport(audit::auditExportJson(none), list).outcome, Outcome::Failed);
    // A count of 10^15 written as a number: beyond the list, a failure, never an allocation.
    QByteArray huge = json;
    huge.replace("\"count\":30,", "\"count\":1000000000000000,");
    ASSERT_NE(huge, json);
    EXPECT_EQ(audit::verifyExport(huge, list).outcome, Outcome::Failed);
    // Written as 1e15, or with a key twice, it is no canonical record: unreadable.
    QByteArray exp = json;
    exp.replace("\"count\":30,", "\"count\":1e15,");
    EXPECT_EQ(audit::verifyExport(exp, list).outcome, Outcome::ReadError);
    QByteArray twice = json;
    twice.replace("\"count\":30,", "\"count\":30,\"count\":31,");
    EXPECT_EQ(audit::verifyExport(twice, list).outcome, Outcome::ReadError);
    QByteArray top = json;
    top.replace("\"run\":", "\"run\": 1,\n  \"run\":");
    EXPECT_EQ(audit::verifyExport(top, list).outcome, Outcome::ReadError);
    const QByteArray junks[] = {QByteArray(), QByteArray("["),
                                QByteArray("{\"format\":\"clwin-audit\",\"version\":2,\"records\":[1]}"),
                                QByteArray(100000, '['), exp, twice, top};
    for (const QByteArray &junk : junks)
        EXPECT_EQ(audit::verifyExport(junk, list).outcome, Outcome::ReadError);

    // Both checks give the same verdicts on the same files.
    const QString file = r.store.folder.file("a.json");
    const QStringList photographed = anchorArgs(photos(r));
    const auto both = [&](const QByteArray &json) {
        EXPECT_TRUE(testutil::writeFile(file, json));
        QString out;
        const auto codes = bothChecks(photographed + QStringList{"--audit", file, "--list", r.act.s.personList}, &out);
        EXPECT_EQ(codes.first, codes.second) << out.toStdString();
        return codes.first;
    };
    EXPECT_EQ(both(json), 0);
    EXPECT_EQ(both(audit::auditExportJson(none)), 1);
    EXPECT_EQ(both(huge), 1);
    for (const QByteArray &junk : junks)
        EXPECT_EQ(both(junk), 2);
    EXPECT_EQ(bothChecks({"--head", "xyz", r.store.folder.path()}), std::make_pair(2, 2));
}
