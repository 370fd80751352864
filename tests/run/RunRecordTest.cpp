// The draw record: which run a showing continues, what a stop writes before the celebration, and
// how recorded winners are found again when the entrant list changed between showings.
#include "EngineRig.h"

#include "activity/ActivityStore.h"

#include <QCryptographicHash>

#include <set>

using namespace enginetest;
using run::DrawEngine;

namespace
{

QString runRow(Rig &r, int runId, const QString &column)
{
    store::Query q(&r.store.db);
    q.setSql("select " + column + " as v from w_run where id=" + QString::number(runId));
    EXPECT_TRUE(q.open());
    return q.fieldText("v");
}

// A winner of the class on screen recorded as a stop records it. A stop's own winners come from
// the audited pick, which no test can aim; these tests need given winners on a given line.
void recordWinner(Rig &r, int line, const QString &text)
{
    const QString run = QString::number(r.engine->runId());
    r.exec("insert into w_rundetail(runid,classid,classname,bingoperson,personline) values(" + run + "," +
           QString::number(r.act.CurClass) + ",'" + r.act.classes[r.act.CurClass].text + "','" + text + "','" +
           QString::number(line) + "')");
    ++r.act.CurBingoNum;
    r.exec("update w_run set curbingonum=" + QString::number(r.act.CurBingoNum) + " where id=" + run);
}

// A finished run of activity 1 with two winners, then a run in progress with one, as a real draw
// leaves them. Returns {finished run, run in progress}.
std::pair<int, int> finishedThenInProgress(Rig &r)
{
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 1, 1}});
    r.writeEntrants(10);
    r.activate();
    r.drawScreen();
    r.drawScreen();
    r.press(); // ends the run
    const int finished = r.engine->runId();
    r.engine->FormClose();
    r.activate();
    r.drawScreen();
    r.engine->FormClose();
    EXPECT_EQ(r.act.CurClass, 0); // 二等奖 complete: the stored position names 一等奖
    return {finished, r.engine->runId()};
}

} // namespace

TEST(RunIdentity, AShowingWithoutItsOwnRunDoesNotOpenAndTouchesNoOtherRun)
{
    const struct {
        const char *what;
        std::function<void(Rig &, int finished, int current)> breakIt;
        bool resume; // the activity says a run is in progress
    } cases[] = {
        {"the viewer deleted the run in progress",
         [](Rig &r, int, int current) {
             r.exec("delete from w_rundetail where runid=" + QString::number(current));
             r.exec("delete from w_run where id=" + QString::number(current));
         },
         true},
        {"the activity names a finished run",
         [](Rig &r, int finished, int current) {
             r.exec("delete from w_run where id=" + QString::number(current));
             r.exec("update w_bingo set runid=" + QString::number(finished) + " where id=1");
         },
         true},
        {"the activity names another activity's run",
         [](Rig &r, int, int current) { r.exec("update w_run set bingoid=2 where id=" + QString::number(current)); },
         true},
        {"the new run cannot be inserted",
         [](Rig &r, int, int) {
             r.act.CurClass = -1;
             r.act.CurBingoNum = 0;
             r.exec("create trigger full before insert on w_run begin select raise(abort, 'disk full'); end");
         },
         false},
        {"the new run cannot be named by the activity",
         [](Rig &r, int, int) {
             r.act.CurClass = -1;
             r.act.CurBingoNum = 0;
             r.exec("create trigger locked before update of runid on w_bingo begin select raise(abort, 'locked'); end");
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        const auto [finished, current] = finishedThenInProgress(r);
        const auto finishedRecords = r.records(finished);
        const int runsBefore = r.scalar("select count(*) as n from w_run");
        c.breakIt(r, finished, current);
        ASSERT_EQ(r.act.runInProgress(), c.resume);

        const DrawEngine::Preparation p = r.prepare();
        EXPECT_FALSE(p.ok);
        ASSERT_FALSE(p.notices.empty());
        EXPECT_EQ(p.notices.back().caption, "错误");
        EXPECT_EQ(r.engine->runId(), -1);
        // The activity shows no run; the finished run keeps its end mark and its winners.
        EXPECT_EQ(r.act.CurClass, -1);
        EXPECT_EQ(r.act.btnStartCaption, "开始当前抽奖");
        EXPECT_EQ(runRow(r, finished, "curclass"), "-1");
        EXPECT_EQ(r.records(finished), finishedRecords);
        EXPECT_LE(r.scalar("select count(*) as n from w_run"), runsBefore);
        // Nothing here may end up deleting the finished run either.
        r.engine->FormClose();
        ActivityStore(r.store.qry).clearDraw(r.act);
        EXPECT_EQ(r.records(finished), finishedRecords);
    }
}

TEST(RunIdentity, ANewRunUsesTheRowItInsertedAndKeepsItsList)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}});
    r.writeEntrants(7);
    // A row of the activity newer than anything this showing inserts cannot exist, but one with a
    // higher id from another activity must not be taken either.
    r.exec("insert into w_run(bingoid,curclass,curbingonum) values(2,0,0)");
    const DrawEngine::Preparation p = r.prepare();
    ASSERT_TRUE(p.ok);
    const int id = r.engine->runId();
    EXPECT_EQ(r.scalar("select max(id) as n from w_run where bingoid=1"), id);
    EXPECT_EQ(r.scalar("select runid as n from w_bingo where id=1"), id);
    // Over the content: each line ended by one LF, whatever the file's line ends.
    const QString digest =
        QCryptographicHash::hash(testutil::readFile(r.act.s.personList).replace("\r\n", "\n"), QCryptographicHash::Sha256)
            .toHex();
    EXPECT_EQ(runRow(r, id, "listdigest"), digest);
    EXPECT_EQ(runRow(r, id, "listcount"), "7");
    EXPECT_EQ(r.engine->listDigest(), digest);
    EXPECT_EQ(r.engine->runListCount(), 7);
}

TEST(RunIdentity, StepBackMovesOnlyTheRunInProgress)
{
    Rig r;
    const auto [finished, current] = finishedThenInProgress(r);
    r.act.classes[1].rec.TotalNum = 3; // raised after 二等奖 was complete
    ASSERT_TRUE(r.prepare().ok);
    EXPECT_EQ(r.engine->runId(), current);
    EXPECT_EQ(r.act.CurClass, 1);
    EXPECT_EQ(r.act.CurBingoNum, 1);
    EXPECT_EQ(runRow(r, current, "curclass"), "1");
    EXPECT_EQ(runRow(r, finished, "curclass"), "-1");
}

TEST(StopRecord, WinnersAreOnDiskBeforeTheMusicAndTheScreenChangesAfterTheAnimation)
{
    Rig r;
    r.setClasses({{"一等奖", 6, 3}});
    r.writeEntrants(10);
    r.act.s.music2 = "ok.wav";
    testutil::writeFile(r.store.folder.file("ok.wav"), "RIFF");
    r.activate();
    r.drawScreen();
    const QStringList listBefore = r.view.winners;
    const QString stateBefore = r.act.lblState;

    // What a crash during the music or the animation would leave, and what the audience sees then.
    size_t recordsAtMusic = 0, recordsDuringAnimation = 0;
    QStringList listDuringAnimation;
    int drawnDuringAnimation = -1;
    QString stateDuringAnimation;
    r.view.calls.clear();
    r.view.onAnimation = [&] {
        recordsDuringAnimation = r.records().size();
        listDuringAnimation = r.view.winners;
        drawnDuringAnimation = r.view.shownDrawn;
        stateDuringAnimation = r.act.lblState;
    };
    r.press();
    r.view.onProcessEvents = [&] {
        if (r.view.calls.filter("win:").size() == 1 && recordsAtMusic == 0)
            recordsAtMusic = r.records().size();
    };
    r.press();
    EXPECT_EQ(recordsAtMusic, 6u);
    EXPECT_EQ(recordsDuringAnimation, 6u);
    EXPECT_EQ(r.scalar("select curbingonum as n from w_run where id=" + QString::number(r.engine->runId())), 6);
    EXPECT_EQ(listDuringAnimation, listBefore);
    EXPECT_EQ(drawnDuringAnimation, 3);
    EXPECT_EQ(stateDuringAnimation, stateBefore);
    // Afterwards everything shows the new screen.
    EXPECT_EQ(r.view.winners.size(), listBefore.size() + 3);
    EXPECT_EQ(r.view.shownDrawn, 6);
    EXPECT_EQ(r.act.lblState, "抽奖中...,当前奖项:\"一等奖\",已抽出6人");
}

TEST(StopRecord, AScreenThatCannotBeRecordedIsNotCelebrated)
{
    Rig r;
    r.setClasses({{"一等奖", 6, 3}});
    r.writeEntrants(10);
    r.activate();
    r.exec("create trigger full before insert on w_rundetail begin select raise(abort, 'disk full'); end");
    r.view.calls.clear();
    r.drawScreen();
    EXPECT_TRUE(r.view.calls.filter("anim:").isEmpty());
    EXPECT_TRUE(r.view.calls.filter("win:").isEmpty());
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_EQ(r.act.CurBingoNum, 0);
}

TEST(ListChange, RecordedWinnersAreFoundAgainByTextAndNeverWinAgain)
{
    Rig r;
    r.setClasses({{"一等奖", 13, 4}}); // one more than ever drawn here: the run stays open
    QStringList v1;
    for (int i = 0; i < 12; ++i)
        v1 << "p" + QString::number(i);
    r.writeEntrants(v1);
    r.activate();
    for (int i = 0; i < 4; ++i)
        recordWinner(r, i, "p" + QString::number(i));
    r.engine->FormClose();
    ASSERT_EQ(r.records(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
    const int runId = r.engine->runId();
    const QString startDigest = runRow(r, runId, "listdigest");

    // A latecomer at the top, a winner (p2) and a no-show (p5) gone, a winner's line in other case.
    QStringList v2{"latecomer", "p0", "P1", "p3", "p4", "p6", "p7", "p8", "p9", "p10", "p11"};
    r.writeEntrants(v2);
    DrawEngine::Preparation p = r.prepare();
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.notices.size(), 1u);
    EXPECT_EQ(p.notices[0].caption, "提示");
    EXPECT_TRUE(p.notices[0].text.contains("位置未变：1人")) << p.notices[0].text.toStdString();
    EXPECT_TRUE(p.notices[0].text.contains("位置已变：2人"));
    EXPECT_TRUE(p.notices[0].text.contains("名单中找不到：1人"));
    for (int i : {1, 2, 3})
        EXPECT_TRUE(r.engine->isDrawn(i)) << i;
    EXPECT_EQ(r.engine->drawnCount(), 3);
    EXPECT_EQ(runRow(r, runId, "listdigest"), startDigest); // the run's start stays as it was
    r.activate();

    // The rest of the class: 8 more winners from the 8 entrants never drawn.
    r.drawScreen();
    r.drawScreen();
    std::multiset<QString> won;
    store::Query q(&r.store.db);
    q.setSql("select bingoperson from w_rundetail where runid=" + QString::number(runId));
    ASSERT_TRUE(q.open());
    for (; !q.eof(); q.next())
        won.insert(q.fieldText("bingoperson").toLower());
    EXPECT_EQ(won.size(), 12u);
    EXPECT_EQ(std::set<QString>(won.begin(), won.end()).size(), 12u) << "a recorded winner won again";
    EXPECT_TRUE(won.count("latecomer"));
    r.engine->FormClose();

    // The same file again: told once, not at every showing; the winners are still found by text.
    p = r.prepare();
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.notices.empty());
    EXPECT_EQ(r.engine->drawnCount(), 11);
}

TEST(ListChange, AnUnchangedListIsTakenByLineNumbers)
{
    Rig r;
    r.setClasses({{"一等奖", 4, 1}});
    // Two equal lines: the line number tells which of them won, the text could not.
    r.writeEntrants(QStringList{"same", "a", "same", "b"});
    r.activate();
    recordWinner(r, 2, "same");
    r.engine->FormClose();
    ASSERT_EQ(r.records(), (std::vector<std::pair<int, int>>{{0, 2}}));
    const DrawEngine::Preparation p = r.prepare();
    EXPECT_TRUE(p.notices.empty());
    EXPECT_TRUE(r.engine->isDrawn(2));
    EXPECT_FALSE(r.engine->isDrawn(0));
}

TEST(ListChange, AListChangedAndChangedBackIsStillMatchedByText)
{
    Rig r;
    r.setClasses({{"一等奖", 5, 1}});
    const QStringList v1{"p0", "p1", "p2", "p3", "p4", "p5"};
    r.writeEntrants(v1);
    r.activate();
    recordWinner(r, 0, "p0");
    r.engine->FormClose();

    r.writeEntrants(QStringList{"new"} + v1);
    ASSERT_TRUE(r.prepare().ok);
    r.activate();
    recordWinner(r, 3, "p2"); // line 3 of this list
    r.engine->FormClose();
    ASSERT_EQ(r.records().back(), std::make_pair(0, 3));

    r.writeEntrants(v1);
    EXPECT_EQ(r.prepare().notices.size(), 1u); // changed again: told again
    // The file is the run's first one again, but the record of p2 was drawn on the other list.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        if (showing == 1) {
            EXPECT_TRUE(r.prepare().notices.empty());
        }
        EXPECT_TRUE(r.engine->isDrawn(0));
        EXPECT_TRUE(r.engine->isDrawn(2));
        EXPECT_FALSE(r.engine->isDrawn(3));
    }
}
