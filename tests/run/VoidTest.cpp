// Voiding an absent winner (作废重抽): in every class position the next press draws the
// replacement in the winner's class, live and after a resume, the voided person stays out with
// repeat wins off, and the run still verifies. Refusals leave everything as it was.
#include "EngineRig.h"

#include "audit/Verify.h"
#include "run/Voiding.h"

#include <map>

using namespace enginetest;

namespace
{

// Classes drawn from the bottom up: 三等奖, 二等奖, then 一等奖 (空 has no prize and is skipped).
// Screens: 三等奖 2 + 1, 二等奖 2 + 1, 一等奖 2. Nine entrants: every one is needed once the
// void is redrawn, and nobody twice.
void setUp(Rig &r)
{
    r.setClasses({{"一等奖", 2, 2}, {"空", 0, 1}, {"二等奖", 3, 2}, {"三等奖", 3, 2}});
    r.writeEntrants(9);
    r.exec("update w_bingo set PersonList='" + r.act.s.personList + "' where id=1");
    r.activate();
}

int lastWinnerOf(Rig &r, int cls)
{
    return r.scalar("select max(id) as n from w_rundetail where runid=" + QString::number(r.engine->runId()) +
                    " and classid=" + QString::number(cls));
}

QString personOf(Rig &r, int detailId)
{
    voiding::Winner w;
    EXPECT_TRUE(voiding::readWinner(r.store.qry, detailId, &w));
    return w.person;
}

int counting(Rig &r, int cls)
{
    return voiding::countingWinners(r.store.qry, r.engine->runId(), cls);
}

int voids(Rig &r)
{
    return r.scalar("select count(*) as n from w_void") * 100 +
           r.scalar("select count(*) as n from w_audit where kind='void'");
}

// What the engine, the screen and the stored run position say after a void moved the run to
// class `cls` with `drawn` counting winners.
void expectStandsIn(Rig &r, int cls, int drawn, const QString &voidedPerson)
{
    EXPECT_EQ(r.act.CurClass, cls);
    EXPECT_EQ(r.act.CurBingoNum, drawn);
    EXPECT_EQ(r.scalar("select curclass as n from w_run where id=" + QString::number(r.engine->runId())), cls);
    EXPECT_EQ(r.scalar("select curbingonum as n from w_run where id=" + QString::number(r.engine->runId())), drawn);
    EXPECT_EQ(r.view.shownClass, r.act.classes[cls].text);
    EXPECT_EQ(r.view.shownDrawn, drawn);
    EXPECT_TRUE(r.view.winners.contains(voiding::marked(voidedPerson))) << r.view.winners.join('|').toStdString();
    EXPECT_FALSE(r.view.winners.contains(voidedPerson));
    EXPECT_EQ(r.view.struck, QList<int>{int(r.view.winners.indexOf(voiding::marked(voidedPerson)))});
    // Repeat wins are off: the voided person stays drawn.
    EXPECT_TRUE(r.engine->isDrawn(voidedPerson.mid(1).toLongLong()));
}

} // namespace

TEST(Void, TheNextPressDrawsTheReplacementInEveryClassPosition)
{
    const struct Case {
        const char *what;
        int screens;      // drawn before the void
        bool closeBefore; // the window closed and opened again: a complete class is left for the next
        int cls;          // the class of the voided winner
        int drawnAfter;   // its counting winners after the void
    } cases[] = {
        {"lowest class under way", 1, false, 3, 1},
        {"lowest class just completed", 2, false, 3, 2},
        {"lowest class, the run moved on to the next", 2, true, 3, 2},
        {"middle class under way", 3, false, 2, 1},
        {"middle class, the run moved on past an empty class", 4, true, 2, 2},
        {"top class completed, run not yet ended", 5, false, 0, 1},
    };
    const int totals[] = {2, 0, 3, 3};
    for (const Case &c : cases) {
        for (const bool resumeAfterVoid : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (resumeAfterVoid ? ", resumed after the void" : ", window open"));
            Rig r;
            setUp(r);
            for (int i = 0; i < c.screens; ++i)
                r.drawScreen();
            if (c.closeBefore) {
                r.reopen();
                ASSERT_NE(r.act.CurClass, c.cls);
            }
            const int id = lastWinnerOf(r, c.cls);
            const QString person = personOf(r, id);
            ASSERT_TRUE(r.engine->voidWinner(id));
            expectStandsIn(r, c.cls, c.drawnAfter, person);
            if (resumeAfterVoid) {
                r.reopen();
                expectStandsIn(r, c.cls, c.drawnAfter, person);
            }

            // The next screen is exactly what the class misses, in the class.
            const size_t before = r.records().size();
            r.drawScreen();
            const auto rows = r.records();
            ASSERT_EQ(rows.size() - before, size_t(totals[c.cls] - c.drawnAfter));
            for (size_t k = before; k < rows.size(); ++k)
                EXPECT_EQ(rows[k].first, c.cls);
            EXPECT_EQ(counting(r, c.cls), totals[c.cls]);

            for (int guard = 0; r.act.CurClass != -1 && guard < 20; ++guard)
                r.drawScreen();
            ASSERT_EQ(r.act.CurClass, -1);
            for (int cls = 0; cls < 4; ++cls)
                EXPECT_EQ(counting(r, cls), totals[cls]) << cls;
            // Nobody won twice: the nine entrants are the eight winners and the voided one.
            std::map<int, int> wins;
            for (const auto &[cls, line] : r.records())
                ++wins[line];
            EXPECT_EQ(wins.size(), 9u);
            for (const auto &[line, n] : wins)
                EXPECT_EQ(n, 1) << "p" << line;
            for (const Message &m : r.view.messages)
                EXPECT_NE(m.icon, run::RunView::Icon::Error) << m.text.toStdString();

            const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, r.engine->runId());
            EXPECT_EQ(v.outcome, audit::VerifyResult::Outcome::Reserved) << v.lines.join('\n').toStdString();
            EXPECT_FALSE(v.lines.filter(QStringLiteral("作废于 ")).isEmpty()) << v.lines.join('\n').toStdString();
        }
    }
}

TEST(Void, RefusalsChangeNothing)
{
    const struct Case {
        const char *what;
        std::function<int(Rig &)> prepare; // returns the winner record to void
        QString says;
    } cases[] = {
        {"while rolling",
         [](Rig &r) {
             r.drawScreen();
             r.press();
             EXPECT_EQ(r.engine->state(), run::DrawEngine::State::Rolling);
             return lastWinnerOf(r, 3);
         },
         QString::fromUtf8(voiding::kRollingText)},
        {"a class with later winners",
         [](Rig &r) {
             for (int i = 0; i < 3; ++i)
                 r.drawScreen();
             return lastWinnerOf(r, 3);
         },
         QStringLiteral("之后已经抽出了其他奖项的中奖者")},
        {"already voided",
         [](Rig &r) {
             r.drawScreen();
             const int id = lastWinnerOf(r, 3);
             EXPECT_TRUE(r.engine->voidWinner(id));
             r.view.messages.clear();
             return id;
         },
         QStringLiteral("已经作废")},
        {"a winner of another, finished run",
         [](Rig &r) {
             for (int i = 0; i < 5; ++i)
                 r.drawScreen();
             r.press(); // ends the run
             const int id = lastWinnerOf(r, 0);
             r.reopen(); // a new run
             r.drawScreen();
             return id;
         },
         QStringLiteral("只能作废当前正在进行的抽奖中的中奖者")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        setUp(r);
        const int id = c.prepare(r);
        const int voidsBefore = voids(r);
        const int cls = r.act.CurClass, drawn = r.act.CurBingoNum;
        const QStringList list = r.view.winners;
        EXPECT_FALSE(r.engine->voidWinner(id));
        ASSERT_FALSE(r.view.messages.empty());
        EXPECT_TRUE(r.view.messages.back().text.contains(c.says)) << r.view.messages.back().text.toStdString();
        EXPECT_EQ(voids(r), voidsBefore);
        EXPECT_EQ(r.act.CurClass, cls);
        EXPECT_EQ(r.act.CurBingoNum, drawn);
        EXPECT_EQ(r.view.winners, list);
    }
}

TEST(Void, AnsweringNoOrAFailedAuditRecordLeavesTheWinner)
{
    for (const bool auditFails : {false, true}) {
        SCOPED_TRACE(auditFails ? "the audit record cannot be written" : "the operator answers No");
        Rig r;
        setUp(r);
        r.drawScreen();
        r.drawScreen();
        if (auditFails)
            r.exec("create trigger nomore before insert on w_audit when new.kind='void' "
                   "begin select raise(abort,'disk full'); end");
        else
            r.view.answers.push_back(run::RunView::Answer::No);
        EXPECT_FALSE(r.engine->voidWinner(lastWinnerOf(r, 3)));
        EXPECT_EQ(voids(r), 0);
        EXPECT_EQ(r.act.CurBingoNum, 3);
        EXPECT_EQ(r.scalar("select curbingonum as n from w_run where id=" + QString::number(r.engine->runId())), 3);
        EXPECT_EQ(r.view.messages.back().icon, auditFails ? run::RunView::Icon::Error : run::RunView::Icon::Warning);
        // The draw goes on as before: the next press begins 二等奖.
        r.drawScreen();
        EXPECT_EQ(r.act.CurClass, 2);
    }
}

TEST(Void, ARunWhoseOnlyWinnerWasVoidedIsKeptAtClosingAndRedrawn)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 1, 1}});
    r.writeEntrants(3);
    r.activate();
    r.drawScreen();
    const int run = r.engine->runId();
    const int id = lastWinnerOf(r, 1);
    const QString voided = personOf(r, id);
    ASSERT_TRUE(r.engine->voidWinner(id));
    ASSERT_EQ(r.act.CurClass, 1);
    ASSERT_EQ(r.act.CurBingoNum, 0);
    r.reopen();
    EXPECT_EQ(r.engine->runId(), run);
    EXPECT_EQ(r.scalar("select count(*) as n from w_rundetail where runid=" + QString::number(run)), 1);
    EXPECT_EQ(r.act.CurClass, 1);
    // The class keeps its one heading above the voided line and the replacement.
    r.drawScreen();
    EXPECT_EQ(r.view.winners.count(QStringLiteral("二等奖")), 1) << r.view.winners.join('|').toStdString();
    EXPECT_EQ(r.view.winners.size(), 3);
    EXPECT_EQ(counting(r, 1), 1);
    EXPECT_NE(r.records().back().second, voided.mid(1).toInt());
}

TEST(Void, BackInAClassLeftInThisShowingItsUsedPresetsAreNotPlacedAgain)
{
    // 二等奖 takes its two presets on its one screen; with repeat wins on, only the presets'
    // bookkeeping keeps them from winning again.
    Rig r;
    r.setClasses({{"一等奖", 2, 2}, {"二等奖", 2, 2}});
    r.writeEntrants(10);
    r.exec("update w_bingo set PersonList='" + r.act.s.personList + "' where id=1");
    r.act.s.rebingo = 1;
    r.writePresets("bingo.txt", {"[二等奖]", "p3", "p4"});
    r.activate();
    r.drawScreen();
    ASSERT_EQ(r.records().size(), 2u);
    // The next press begins 一等奖, but its screen cannot be recorded: the run stands in 一等奖
    // with nothing drawn.
    r.exec("create trigger full before insert on w_rundetail begin select raise(abort, 'disk full'); end");
    r.drawScreen();
    r.exec("drop trigger full");
    ASSERT_EQ(r.act.CurClass, 0);
    ASSERT_EQ(r.act.CurBingoNum, 0);

    ASSERT_TRUE(r.engine->voidWinner(lastWinnerOf(r, 1)));
    EXPECT_EQ(r.act.CurClass, 1);
    EXPECT_TRUE(r.engine->classPresets().empty());
    r.drawScreen();
    const auto rows = r.records();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back().first, 1);
    EXPECT_NE(rows.back().second, 3);
    EXPECT_NE(rows.back().second, 4);
    const audit::VerifyResult v = audit::verifyDatabase(r.store.qry, r.engine->runId());
    EXPECT_EQ(v.outcome, audit::VerifyResult::Outcome::Reserved) << v.lines.join('\n').toStdString();
}

// The hall reads the centre: a voided winner of the screen on show is marked there too, also on
// the screen put back after a resume, and a winner of an earlier screen leaves the centre alone.
TEST(Void, AVoidedWinnerOnScreenIsMarkedInTheCentre)
{
    Rig r;
    setUp(r);
    r.drawScreen(); // 三等奖: two winners on screen
    const std::vector<qint64> picks = r.engine->screenPicks();
    ASSERT_EQ(picks.size(), 2u);
    const QString first = "p" + QString::number(picks[0]);
    const QString second = "p" + QString::number(picks[1]);
    // One column: each winner on a row of its own.
    ASSERT_EQ(r.view.screen, first + "\n\r" + second + "\n\r");
    ASSERT_TRUE(r.engine->voidWinner(r.engine->lastStop()[1].detail));
    EXPECT_EQ(r.view.screen, first + "\n\r" + voiding::marked(second) + "\n\r");

    // After a restart the screen comes back as it stood, the mark with it.
    r.view.screen.clear();
    r.reopen();
    EXPECT_EQ(r.view.screen, first + "\n\r" + voiding::marked(second) + "\n\r");
    ASSERT_EQ(r.engine->lastStop().size(), 2u);
    EXPECT_TRUE(r.engine->lastStop()[1].voided);

    // The replacement's screen replaces the marked one; voiding a winner not on it changes nothing there.
    r.drawScreen();
    const QString replacement = r.view.screen;
    EXPECT_FALSE(replacement.contains("作废"));
    ASSERT_TRUE(r.engine->voidWinner(r.scalar("select min(id) as n from w_rundetail")));
    EXPECT_EQ(r.view.screen, replacement);
}
