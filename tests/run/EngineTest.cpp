// The draw engine driven as the run window drives it: opening, rolling, stopping, class
// progression, the end of the run, keys and closing.
#include "EngineRig.h"
#include "run/PressTime.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <Qt>

#include <set>

using namespace enginetest;
using run::DrawEngine;

namespace
{

const QString kBegun = "抽奖中...,当前奖项:\"%1\",已抽出%2人";

std::set<int> personsOf(const std::vector<std::pair<int, int>> &recs)
{
    std::set<int> s;
    for (const auto &r : recs)
        s.insert(r.second);
    return s;
}

} // namespace

TEST(EngineOpening, NewRunStartsAtTheBottomClass)
{
    Rig r;
    platform::setNowForTests([] { return QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7)); });
    r.setClasses({{"特等奖", 1, 1}, {"一等奖", 1, 1}, {"二等奖", 2, 2}, {"三等奖", 3, 3}, {"四等奖", 5, 5}});
    r.writeEntrants(20);
    r.act.s.speed = 5;
    r.activate();
    platform::setNowForTests({});

    EXPECT_EQ(r.act.CurClass, 4);
    EXPECT_EQ(r.act.CurBingoNum, 0);
    EXPECT_EQ(r.scalar("select count(*) as n from w_run where bingoid=1 and curclass=4 and curbingonum=0 and "
                       "btime='2024-01-31 09:05:07'"),
              1);
    EXPECT_EQ(r.scalar("select runid as n from w_bingo where id=1"), r.engine->runId());
    EXPECT_EQ(r.view.shownClass, "四等奖");
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_EQ(r.engine->rollInterval(), 10); // never below 10 ms
    // The opening hint is a caption on the window, no box; the first press takes it away.
    EXPECT_TRUE(r.view.messages.empty());
    EXPECT_EQ(r.view.shownCaption, DrawEngine::kOpeningHint);
    EXPECT_TRUE(r.view.winners.isEmpty());
    r.clock.t += 1100;
    r.engine->startKey(); // the button, or a start key
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    EXPECT_EQ(r.view.shownCaption, "");
    EXPECT_FALSE(r.engine->captionShown());
}

TEST(EngineRun, DrawsClassesFromTheBottomUpAndEndsOnTheNextPress)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}, {"三等奖", 5, 2}});
    r.writeEntrants(30);
    r.activate();
    r.view.messages.clear();

    // 三等奖 in screens of 2, 2 and 1; then 二等奖; then 一等奖.
    std::vector<int> screens;
    for (int i = 0; i < 5; ++i) {
        const size_t before = r.records().size();
        r.press();
        EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
        EXPECT_EQ(r.view.caption, "停止");
        r.press();
        EXPECT_EQ(r.view.caption, "开始");
        EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
        screens.push_back(int(r.records().size() - before));
        // The stop puts its winners on screen: what the audience sees after it is what is recorded.
        const std::vector<qint64> onScreen = r.engine->screenPicks();
        auto recs = r.records();
        ASSERT_GE(recs.size(), onScreen.size());
        for (size_t k = 0; k < onScreen.size(); ++k)
            EXPECT_EQ(recs[recs.size() - onScreen.size() + k].second, onScreen[k]);
    }
    EXPECT_EQ(screens, (std::vector<int>{2, 2, 1, 2, 1}));
    EXPECT_EQ(r.act.CurClass, 0);
    EXPECT_EQ(r.act.CurBingoNum, 1);

    const auto recs = r.records();
    std::vector<int> classOrder;
    for (const auto &rec : recs)
        classOrder.push_back(rec.first);
    EXPECT_EQ(classOrder, (std::vector<int>{2, 2, 2, 2, 2, 1, 1, 0}));
    EXPECT_EQ(personsOf(recs).size(), recs.size()) << "an entrant won twice with repeat wins off";
    // Winners list: each class name, then its winners, in drawing order.
    ASSERT_EQ(r.view.winners.size(), 11);
    EXPECT_EQ(r.view.winners[0], "三等奖");
    EXPECT_EQ(r.view.winners[6], "二等奖");
    EXPECT_EQ(r.view.winners[9], "一等奖");

    // The last stop of the top class does not end the run; the next press does, instead of rolling.
    EXPECT_TRUE(r.view.messages.empty());
    r.press();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_EQ(r.act.CurClass, -1);
    // The end is told to the operator; the audience reads an end caption that names no key.
    EXPECT_EQ(r.view.texts(), QStringList{DrawEngine::kRunEndedText});
    EXPECT_EQ(r.view.boxes(), 0);
    EXPECT_EQ(r.view.endedText, DrawEngine::kRunEndedCaption);
    EXPECT_FALSE(r.view.endedText.contains("ESC"));
    EXPECT_EQ(r.act.lblState, "抽奖结束，可开始新一轮抽奖");
    EXPECT_EQ(r.act.btnStartCaption, "开始当前抽奖");
    EXPECT_EQ(r.scalar("select curclass as n from w_run where id=" + QString::number(r.engine->runId())), -1);
    EXPECT_EQ(r.scalar("select runid as n from w_bingo where id=1"), -1);
    r.press();
    r.press();
    EXPECT_EQ(r.view.messages.size(), 1u);
    EXPECT_EQ(r.records().size(), 8u);
}

TEST(EngineRun, AfterAStopEveryCounterAgrees)
{
    Rig r;
    r.setClasses({{"一等奖", 9, 4}});
    r.writeEntrants(30);
    r.act.s.music1 = r.store.folder.file("bk.wav");
    r.act.s.music2 = "ok.mid"; // relative to the program folder
    testutil::writeFile(r.act.s.music1, "RIFF");
    testutil::writeFile(r.store.folder.file("ok.mid"), "MThd");
    r.activate();
    r.drawScreen();
    EXPECT_EQ(r.act.CurBingoNum, 4);
    EXPECT_EQ(r.scalar("select curbingonum as n from w_run where id=" + QString::number(r.engine->runId())), 4);
    EXPECT_EQ(r.view.shownDrawn, 4);
    EXPECT_EQ(r.act.lblState, kBegun.arg("一等奖").arg(4));
    // Sound, the 100 ms wait and the animation come before anything is recorded.
    const QStringList expected{"bk:" + r.act.s.music1, "win:" + r.store.folder.file("ok.mid"), "wait:100",
                               "anim:从天而降"};
    QStringList seen;
    for (const QString &c : r.view.calls)
        if (c.startsWith("bk:") || c.startsWith("win:") || c.startsWith("wait:") || c.startsWith("anim:"))
            seen << c;
    EXPECT_EQ(seen, expected);
}

// A sound or the animation deleted during the draw is told to the operator once, never on the
// audience screen; the draw goes on without it. One missing from the start was told before.
TEST(EngineRun, MediaGoneMidDrawIsToldToTheOperatorOnce)
{
    Rig r;
    r.setClasses({{"一等奖", 9, 1}});
    r.writeEntrants(30);
    r.act.s.music1 = r.store.folder.file("bk.wav");
    r.act.s.music2 = r.store.folder.file("ok.wav");
    testutil::writeFile(r.act.s.music1, "RIFF");
    testutil::writeFile(r.act.s.music2, "RIFF");
    r.activate();
    r.drawScreen();
    const auto notices = [&] {
        QStringList out;
        for (const Message &m : r.view.messages) {
            EXPECT_FALSE(m.box) << m.text.toStdString();
            if (m.text.contains("已不存在"))
                out << m.text;
        }
        return out;
    };
    EXPECT_TRUE(notices().isEmpty()) << "the animation missing from the start was told before the window opened";
    QFile::remove(r.act.s.music1);
    QFile::remove(r.act.s.music2);
    r.drawScreen();
    r.drawScreen();
    const QStringList told = notices();
    ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].startsWith("背景音乐文件已不存在")) << told[0].toStdString();
    EXPECT_TRUE(told[1].startsWith("中奖音乐文件已不存在")) << told[1].toStdString();
    EXPECT_EQ(r.records().size(), 3u);
}

TEST(EngineClasses, SkipsClassesWithTotalZero)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 0, 1}, {"三等奖", 1, 1}, {"四等奖", 0, 1}});
    r.writeEntrants(10);
    r.activate();
    // The bottom class has no winners: opening shows the next one up, the first start begins it.
    EXPECT_EQ(r.view.shownClass, "三等奖");
    EXPECT_EQ(r.act.CurClass, 3);
    r.drawScreen();
    EXPECT_EQ(r.act.CurClass, 2);
    r.drawScreen();
    EXPECT_EQ(r.act.CurClass, 0);
    std::vector<int> classes;
    for (const auto &rec : r.records())
        classes.push_back(rec.first);
    EXPECT_EQ(classes, (std::vector<int>{2, 0}));
}

TEST(EngineClasses, OpeningOnACompleteClassShowsItAsItStoodAndTheNextPressMovesOn)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 3, 3}, {"三等奖", 2, 2}});
    r.writeEntrants(10);
    r.activate();
    r.drawScreen(); // 三等奖 complete; the process ends before the next start
    const QString lastScreen = r.view.screen;
    ASSERT_FALSE(lastScreen.isEmpty());
    r.view.screen.clear();
    r.activate();
    // The hall sees what it saw before the restart: the class, its count and its last winners.
    EXPECT_EQ(r.view.shownClass, "三等奖");
    EXPECT_EQ(r.view.shownDrawn, 2);
    EXPECT_EQ(r.view.screen, lastScreen);
    EXPECT_EQ(r.engine->lastStop().size(), 2u);
    EXPECT_EQ(r.engine->nextPressText(), "进入下一奖项：二等奖");
    EXPECT_EQ(r.act.CurClass, 2); // only the first start enters the next class for good
    EXPECT_EQ(r.act.CurBingoNum, 2);
    r.drawScreen();
    EXPECT_EQ(r.act.CurClass, 1);
    EXPECT_EQ(r.act.CurBingoNum, 3);

    // A class begun and left with nothing drawn opens empty, as it was.
    r.engine->FormClose();
    ASSERT_EQ(r.act.CurClass, 0);
    r.view.screen.clear();
    r.activate();
    EXPECT_EQ(r.view.shownClass, "一等奖");
    EXPECT_TRUE(r.view.screen.isEmpty());
    EXPECT_TRUE(r.engine->lastStop().empty());
    EXPECT_EQ(r.view.shownCaption, DrawEngine::kOpeningHint);
}

TEST(EngineClasses, ARaisedTotalIsDrawnInItsTurn)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 0, 1}, {"三等奖", 1, 1}});
    r.writeEntrants(10);
    r.activate();
    r.drawScreen();
    r.act.classes[1].rec.TotalNum = 2; // raised before the run reaches it
    r.drawScreen();
    EXPECT_EQ(r.act.CurClass, 1);
    EXPECT_EQ(r.act.CurBingoNum, 1);
}

TEST(EngineDebounce, PressesWithinASecondAreIgnored)
{
    Rig r;
    r.setClasses({{"一等奖", 5, 1}});
    r.writeEntrants(10);
    r.activate();
    r.press();
    ASSERT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    r.clock.t += 800;
    r.engine->btnStartClick();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    r.clock.t += 300; // 1.1 s after the first press: an ignored press does not restart the second
    r.engine->btnStartClick();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_EQ(r.records().size(), 1u);
}

TEST(EngineDebounce, APressDuringATickActsRightAfterTheTick)
{
    Rig r;
    r.setClasses({{"一等奖", 5, 3}});
    r.writeEntrants(10);
    r.activate();
    r.press();
    ASSERT_TRUE(r.view.timerRunning);
    int reentered = 0;
    r.view.onProcessEvents = [&] {
        if (reentered++ == 0) { // the operator presses while the tick draws
            r.clock.t += 1500;
            r.engine->btnStartClick();
            EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling) << "acts only once the tick is done";
        }
    };
    r.engine->Timer1Timer();
    r.view.onProcessEvents = nullptr;
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_FALSE(r.view.timerRunning);
    EXPECT_EQ(r.records().size(), 3u);
    r.clock.t += 900; // within a second of the press that acted
    r.engine->btnStartClick();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    r.press();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
}

// The presenter presses "next" during the celebration: the press closes the animation and does
// what the next press does. Within a second of the stop it is a bounce, and Esc only closes.
TEST(EngineDebounce, APressDuringTheAnimationClosesItAndActs)
{
    const struct {
        const char *what;
        int key;
        qint64 after; // ms after the stop press
        bool closes;
        bool rolls;       // the next screen rolls once the stop is over
        const char *next; // what the console says meanwhile
    } cases[] = {
        {"Page Down 1.3 s after the stop", Qt::Key_PageDown, 1300, true, true, "关闭动画并开始"},
        {"Enter 2.6 s after the stop", Qt::Key_Return, 2600, true, true, "关闭动画并开始"},
        {"a bounce 0.8 s after the stop", Qt::Key_Space, 800, false, false, "关闭动画并开始"},
        {"Esc", Qt::Key_Escape, 1300, true, false, "关闭动画并开始"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.setClasses({{"一等奖", 6, 3}});
        r.writeEntrants(10);
        r.activate();
        r.press();
        QString during;
        r.view.onAnimation = [&] {
            during = r.engine->nextPressText();
            EXPECT_TRUE(r.engine->animating());
            r.clock.t += c.after;
            r.engine->FormKeyDown(c.key);
            EXPECT_EQ(r.engine->state(), DrawEngine::State::Busy); // the stop finishes first
        };
        r.view.messages.clear();
        r.press();
        r.view.onAnimation = nullptr;
        EXPECT_EQ(during, QString::fromUtf8(c.next));
        EXPECT_EQ(r.view.calls.contains("closeanim"), c.closes);
        EXPECT_EQ(r.records().size(), 3u);
        EXPECT_EQ(r.engine->state(), c.rolls ? DrawEngine::State::Rolling : DrawEngine::State::Idle);
        EXPECT_TRUE(r.view.messages.empty()) << r.view.texts().join('|').toStdString();
        EXPECT_FALSE(r.engine->animating());
        if (c.rolls) {
            // The lock-out counts from the press that acted: 0.9 s after it is a bounce.
            r.clock.t += 900;
            r.engine->btnStartClick();
            EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
            r.press();
            EXPECT_EQ(r.records().size(), 6u);
        }
    }

    // After the class's last screen the press during the animation enters the next class, and
    // after the top class's it ends the run.
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 1, 1}});
    r.writeEntrants(10);
    r.activate();
    QStringList said;
    r.view.onAnimation = [&] {
        said << r.engine->nextPressText();
        r.clock.t += 1500;
        r.engine->btnStartClick();
    };
    r.press();
    r.press(); // 二等奖's stop; the press in its animation begins 一等奖
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    EXPECT_EQ(r.view.shownClass, "一等奖");
    r.press(); // 一等奖's stop; the press in its animation ends the run
    EXPECT_EQ(said, (QStringList{"关闭动画并进入下一奖项：一等奖", "关闭动画并结束抽奖"}));
    EXPECT_EQ(r.act.CurClass, -1);
    EXPECT_EQ(r.view.endedText, DrawEngine::kRunEndedCaption);
}

TEST(EngineDebounce, TheLockOutCountsFromWhenThePressWasMade)
{
    Rig r;
    r.setClasses({{"一等奖", 6, 1}});
    r.writeEntrants(10);
    r.activate();
    const qint64 t0 = r.clock.t;
    r.engine->btnStartClick(t0); // start
    ASSERT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    // Made 1.2 s after the start but handled only at 1.9 s (the window was held up).
    r.clock.t = t0 + 1900;
    r.engine->btnStartClick(t0 + 1200);
    ASSERT_EQ(r.engine->state(), DrawEngine::State::Idle);
    // 1.1 s after that press was made, though 0.4 s after it was handled: a new press.
    r.clock.t = t0 + 2300;
    r.engine->btnStartClick(t0 + 2300);
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    // A stamp from the future is taken as now, and within a second of the last press: dropped.
    r.clock.t = t0 + 2400;
    r.engine->btnStartClick(t0 + 9000);
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
}

TEST(EngineDebounce, PressTimeLearnsTheEventClocksOffset)
{
    run::PressTime pt;
    // Stamps from a clock 5,000 ms behind the engine's; the first event came 30 ms late.
    EXPECT_EQ(pt.madeAt(1000, 6030), 6030);
    EXPECT_EQ(pt.madeAt(2000, 7010), 7010); // a faster delivery teaches a closer offset
    EXPECT_EQ(pt.madeAt(3000, 9500), 8010); // held up 1.49 s: dated back to when it was made
    EXPECT_EQ(pt.madeAt(0, 9600), 9600);    // synthesised, no stamp: now
    // The stamps start over (a 32-bit wrap): learnt anew instead of dating the press far back.
    EXPECT_EQ(pt.madeAt(40, 50'000), 50'000);
    EXPECT_EQ(pt.madeAt(1040, 51'100), 51'000);
}

// A stop that cannot be written: the operator is told why in Chinese, the unrecorded names leave
// the screen, the music stops, the failure is logged, and the next press draws the screen again.
TEST(EngineStop, AStopThatCannotBeSavedSaysWhyAndLeavesNothingOnScreen)
{
    Rig r;
    r.setClasses({{"一等奖", 3, 3}});
    r.writeEntrants(10);
    r.activate();
    r.press();
    ASSERT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    ASSERT_TRUE(store::runSql(r.store.qry, "PRAGMA query_only = 1", true));
    r.view.calls.clear();
    r.press();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    ASSERT_FALSE(r.view.messages.empty());
    EXPECT_EQ(r.view.messages.back().text, DrawEngine::kStopFailedText + "数据库文件只读，无法写入");
    EXPECT_TRUE(r.view.screen.isEmpty()) << r.view.screen.toStdString();
    EXPECT_TRUE(r.view.calls.contains("stopmusic")) << r.view.calls.join(' ').toStdString();
    EXPECT_FALSE(r.view.calls.contains("anim:" + r.act.s.movie));
    EXPECT_FALSE(QDir(r.store.folder.file("ERRSQL")).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(store::runSql(r.store.qry, "PRAGMA query_only = 0", true));
    r.drawScreen();
    EXPECT_EQ(r.records().size(), 3u);
}

TEST(EngineRoll, RepeatWinsOffKeepsDrawnEntrantsOffTheScreen)
{
    Rig r;
    r.setClasses({{"一等奖", 8, 4}});
    r.writeEntrants(10);
    r.activate();
    r.drawScreen();
    const std::set<int> first = personsOf(r.records());
    r.press();
    for (int tick = 0; tick < 200; ++tick) {
        r.engine->Timer1Timer();
        const auto &picks = r.engine->screenPicks();
        ASSERT_EQ(picks.size(), 4u);
        ASSERT_EQ(std::set<qint64>(picks.begin(), picks.end()).size(), 4u);
        for (qint64 p : picks)
            ASSERT_FALSE(first.count(int(p)));
    }
}

TEST(EngineRoll, RepeatWinsOnMayRepeatAcrossScreensButNeverOnOne)
{
    Rig r;
    r.setClasses({{"一等奖", 200, 3}});
    r.writeEntrants(4);
    r.act.s.rebingo = 1;
    r.activate();
    for (int i = 0; i < 30; ++i)
        r.drawScreen();
    const auto recs = r.records();
    ASSERT_EQ(recs.size(), 90u);
    for (size_t s = 0; s < recs.size(); s += 3)
        EXPECT_EQ(personsOf({recs[s], recs[s + 1], recs[s + 2]}).size(), 3u);
    EXPECT_EQ(personsOf(recs).size(), 4u);
}

TEST(EngineRoll, ReseedsAtEveryTickButNeverForAStop)
{
    Rig r;
    r.setClasses({{"一等奖", 5, 1}});
    r.writeEntrants(10);
    r.activate();
    r.press();
    EXPECT_EQ(r.rng.reseeds, 1);
    r.engine->Timer1Timer();
    r.engine->Timer1Timer();
    EXPECT_EQ(r.rng.reseeds, 3);
    r.press(); // the stop's winners come from the audited pick, not from the roll's generator
    EXPECT_EQ(r.rng.reseeds, 3);

    Rig p;
    p.setClasses({{"一等奖", 5, 1}});
    p.writeEntrants(10);
    p.writePresets("bingo.txt", {"[一等奖]", "p3"});
    p.activate();
    p.drawScreen();
    EXPECT_EQ(p.rng.reseeds, 1);
}

// The audited winners are the roll's next frame: the frame on screen at the press keeps its full
// time, and the winners come exactly when the next frame was due, at any speed.
TEST(EngineRoll, TheWinnersComeAsTheRollsNextFrame)
{
    struct Case {
        int speed;
        int pressAfterFrame; // ms after the last frame was shown
        int wait;            // how long the frame on screen still stays
    };
    const Case cases[] = {
        {500, 200, 300},                               // a slow roll: 300 ms of the frame are left
        {500, 499, 1},   {1000, 10, 990}, {20, 5, 15}, // the default: never more than one frame's time
        {500, 700, 0}, // the next frame is overdue (a busy moment): the winners come at once
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed * 10000 + c.pressAfterFrame);
        Rig r;
        r.setClasses({{"一等奖", 3, 3}});
        r.writeEntrants(40);
        r.act.s.speed = c.speed;
        r.activate();
        r.press();
        // Frames at the roll's pace, past the press lock-out.
        for (int frames = 0; frames < 3000 / c.speed + 1; ++frames) {
            r.clock.t += c.speed;
            r.engine->Timer1Timer();
        }
        ASSERT_EQ(r.engine->state(), DrawEngine::State::Rolling);
        const QString onScreen = r.view.screen;
        const int shown = r.view.screens;
        const qint64 dueAt = r.clock.t + c.speed;
        r.clock.t += c.pressAfterFrame;

        int waited = 0;
        QString screenDuringWait;
        int screensDuringWait = -1;
        r.view.onWait = [&](int ms) {
            if (screensDuringWait >= 0)
                return; // the 100 ms before the animation
            waited = ms;
            screenDuringWait = r.view.screen;
            screensDuringWait = r.view.screens;
            r.clock.t += ms;
        };
        r.engine->btnStartClick();
        ASSERT_EQ(r.records().size(), 3u);
        if (c.wait > 0) {
            EXPECT_EQ(waited, c.wait);
            // Nothing replaced the frame before its time.
            EXPECT_EQ(screensDuringWait, shown);
            EXPECT_EQ(screenDuringWait, onScreen);
            EXPECT_EQ(r.clock.t, dueAt);
        } else {
            EXPECT_FALSE(r.view.calls.contains("wait:0"));
        }
        // The next change of the screen is the winners, and nothing after it.
        EXPECT_EQ(r.view.screens, shown + 1);
        QStringList winners;
        for (const QString &line : r.view.screen.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            winners << line;
        EXPECT_EQ(winners, r.view.winners.mid(r.view.winners.size() - 3));
    }
}

TEST(EngineShortage, AScreenTakesWhatRemainsThenTheOperatorIsTold)
{
    Rig r;
    r.setClasses({{"一等奖", 10, 4}});
    r.writeEntrants({"a", "", "b", "c", "  ", "d", "e"}); // 5 entrants after the blanks go
    r.activate();
    r.drawScreen();
    r.view.messages.clear();
    r.drawScreen(); // one left for a screen of four
    EXPECT_EQ(r.act.CurBingoNum, 5);
    EXPECT_EQ(personsOf(r.records()), (std::set<int>{0, 1, 2, 3, 4}));
    r.press();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_EQ(r.view.caption, "开始");
    EXPECT_EQ(r.view.texts(), QStringList{DrawEngine::kNoneLeftText});
    EXPECT_FALSE(r.view.timerRunning);
}

TEST(EngineShortage, AnEmptyListNeverSpins)
{
    Rig r;
    r.setClasses({{"一等奖", 3, 1}});
    r.writeEntrants(QStringList{"   ", ""});
    r.activate();
    r.view.messages.clear();
    r.press();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_EQ(r.view.texts(), QStringList{DrawEngine::kNoneLeftText});
}

TEST(EngineStop, AFailedInsertRollsTheWholeScreenBack)
{
    Rig r;
    r.setClasses({{"一等奖", 9, 3}});
    r.writeEntrants(20);
    r.activate();
    r.drawScreen();
    // The third record of the next screen fails, after two were written.
    r.exec("create trigger full before insert on w_rundetail when (select count(*) from w_rundetail) >= 5 "
           "begin select raise(abort, 'disk full'); end");
    r.view.messages.clear();
    const QStringList winnersBefore = r.view.winners;
    r.drawScreen();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_EQ(r.records().size(), 3u);
    EXPECT_EQ(r.act.CurBingoNum, 3);
    EXPECT_EQ(r.scalar("select curbingonum as n from w_run where id=" + QString::number(r.engine->runId())), 3);
    EXPECT_EQ(r.engine->drawnCount(), 3);
    EXPECT_EQ(r.view.winners, winnersBefore);
    ASSERT_EQ(r.view.messages.size(), 1u);
    EXPECT_EQ(r.view.messages[0].icon, run::RunView::Icon::Error);
    EXPECT_TRUE(r.view.messages[0].text.startsWith(DrawEngine::kStopFailedText));
    EXPECT_TRUE(r.view.messages[0].text.contains("disk full"));

    r.exec("drop trigger full");
    r.drawScreen();
    EXPECT_EQ(r.records().size(), 6u);
    EXPECT_EQ(r.act.CurBingoNum, 6);
}

TEST(EngineResume, MidClassRebuildsTheDrawnSetWinnersListAndPresets)
{
    Rig r;
    r.setClasses({{"一等奖", 2, 1}, {"二等奖", 10, 3}, {"三等奖", 2, 2}});
    r.writeEntrants(40);
    r.writePresets("bingo1.txt", {"[二等奖]", "p7", "P8", "[一等奖]", "p9"});
    r.activate();
    r.drawScreen(); // 三等奖 complete
    r.drawScreen(); // 二等奖: 3 of 10
    ASSERT_EQ(r.act.CurClass, 1);
    ASSERT_EQ(r.act.CurBingoNum, 3);
    const auto recs = r.records();
    const QStringList winners = r.view.winners;
    const int runId = r.engine->runId();

    // A fresh showing, as the main window would start it from the stored run position.
    RecordingView view2;
    ManualClock clock2;
    ScriptedRandom rng2;
    run::DrawEngine again(r.act, r.store.qry, view2, clock2, rng2);
    again.FormActivate();
    EXPECT_EQ(again.runId(), runId);
    EXPECT_EQ(r.act.CurClass, 1);
    EXPECT_EQ(r.act.CurBingoNum, 3);
    EXPECT_EQ(view2.shownClass, "二等奖");
    EXPECT_EQ(view2.shownDrawn, 3);
    EXPECT_EQ(view2.winners, winners);
    EXPECT_EQ(view2.winners[0], "三等奖");
    EXPECT_EQ(view2.winners[3], "二等奖");
    EXPECT_EQ(again.drawnCount(), 5);
    for (const auto &rec : recs)
        EXPECT_TRUE(again.isDrawn(rec.second));
    // The preset lines lose the lines of entrants already drawn.
    std::vector<QByteArray> expected{platform::toAnsi("[二等奖]"), "p7", "P8", platform::toAnsi("[一等奖]"), "p9"};
    for (const auto &rec : recs) {
        const QByteArray person = "p" + QByteArray::number(rec.second);
        auto it =
            std::find_if(expected.begin(), expected.end(), [&](const QByteArray &l) { return l.toLower() == person; });
        if (it != expected.end())
            expected.erase(it);
    }
    EXPECT_EQ(again.presets().lines(), expected);
}

TEST(EngineResume, StepsBackIntoAClassWhoseTotalWasRaised)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}, {"三等奖", 5, 5}});
    r.writeEntrants(30);
    r.activate();
    r.drawScreen();
    r.press();                            // begins 二等奖 ...
    r.engine->FormKeyDown(Qt::Key_Space); // within a second: ignored, still rolling
    r.press();                            // ... stop
    ASSERT_EQ(r.act.CurClass, 1);
    ASSERT_EQ(r.act.CurBingoNum, 2);
    // Close after 二等奖 completed: the stored position names 一等奖 with 0 drawn.
    r.engine->FormClose();
    EXPECT_EQ(r.act.CurClass, 0);
    EXPECT_EQ(r.act.CurBingoNum, 0);
    EXPECT_EQ(r.act.lblState, kBegun.arg("一等奖").arg(0));

    r.act.classes[1].rec.TotalNum = 8; // raised on the main window
    r.view.winners.clear();
    r.activate();
    EXPECT_EQ(r.act.CurClass, 1);
    EXPECT_EQ(r.act.CurBingoNum, 2);
    EXPECT_EQ(r.view.shownClass, "二等奖");
    EXPECT_EQ(
        r.scalar("select curclass*100+curbingonum as n from w_run where id=" + QString::number(r.engine->runId())),
        102);
    r.drawScreen();
    EXPECT_EQ(r.act.CurClass, 1);
    EXPECT_EQ(r.act.CurBingoNum, 4);
}

// Killed during the top prize's animation and resumed: the grand prize is shown again, and the
// run ends only on the operator's press, as it would have without the crash.
TEST(EngineResume, ARunWithEveryClassCompleteShowsTheLastWinnersAndEndsOnlyOnAPress)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 1, 1}});
    r.writeEntrants(5);
    r.activate();
    r.drawScreen();
    r.drawScreen();
    ASSERT_EQ(r.act.CurClass, 0);
    ASSERT_EQ(r.act.CurBingoNum, 1);
    const QString grandPrize = r.view.screen;
    const int runId = r.engine->runId();
    // A new process: a new engine on the stored run position, no closing.
    r.view = RecordingView();
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    r.activate();
    EXPECT_EQ(r.act.CurClass, 0);
    EXPECT_FALSE(r.view.calls.contains("ended"));
    EXPECT_EQ(r.scalar("select curclass as n from w_run where id=" + QString::number(runId)), 0);
    EXPECT_EQ(r.view.shownClass, "一等奖");
    EXPECT_EQ(r.view.shownDrawn, 1);
    EXPECT_EQ(r.view.screen, grandPrize);
    EXPECT_EQ(r.engine->nextPressText(), "结束抽奖");
    // The hint does not cover the winners: it is told to the operator instead.
    EXPECT_EQ(r.view.shownCaption, "");
    EXPECT_EQ(r.view.texts(), QStringList{DrawEngine::kOpeningHint});
    r.press();
    EXPECT_EQ(r.act.CurClass, -1);
    EXPECT_EQ(r.view.endedText, DrawEngine::kRunEndedCaption);
    EXPECT_EQ(r.view.screen, grandPrize); // the winners stay under the end caption
    EXPECT_EQ(r.scalar("select curclass as n from w_run where id=" + QString::number(runId)), -1);
}

// A total lowered below the winners drawn (a typo the main window refuses, or a database edited
// elsewhere) never ends a run at opening: the class shows as complete and the press moves on.
TEST(EngineResume, ATotalBelowTheDrawnCountDoesNotEndTheRunAtOpening)
{
    Rig r;
    r.setClasses({{"一等奖", 2, 1}, {"二等奖", 100, 10}});
    r.writeEntrants(200);
    r.activate();
    for (int i = 0; i < 3; ++i)
        r.drawScreen();
    ASSERT_EQ(r.act.CurBingoNum, 30);
    r.engine->FormClose();
    r.act.classes[1].rec.TotalNum = 5;
    r.view.messages.clear();
    r.activate();
    EXPECT_NE(r.act.CurClass, -1);
    EXPECT_FALSE(r.view.calls.contains("ended"));
    // The hint and the call for a new public value (the total changed after the seal), never the end.
    for (const auto &m : r.view.messages)
        EXPECT_FALSE(m.text.contains(QStringLiteral("抽奖全部结束"))) << m.text.toStdString();
    EXPECT_EQ(r.engine->nextPressText(), "进入下一奖项：一等奖");
    r.act.classes[1].rec.TotalNum = 100; // set back before any press: the run simply goes on
    r.reopen();
    EXPECT_EQ(r.engine->nextPressText(), "开始");
    r.drawScreen();
    EXPECT_EQ(r.act.CurBingoNum, 40);
}

TEST(EngineResume, ARunNamingAMissingClassIsRefusedPlainly)
{
    Rig r;
    r.setClasses({{"一等奖", 3, 1}});
    r.writeEntrants(5);
    r.act.CurClass = 4; // the class list shrank since the run was stored
    r.act.CurBingoNum = 1;
    r.exec("insert into w_run(bingoid,curclass,curbingonum) values(1,4,1)");
    r.exec("update w_bingo set runid=(select max(id) from w_run) where id=1");
    r.activate();
    r.view.messages.clear();
    r.press();
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    ASSERT_EQ(r.view.messages.size(), 1u);
    EXPECT_TRUE(r.records().empty());
    EXPECT_FALSE(r.view.timerRunning);
}

TEST(EngineClose, ARunWithNothingDrawnIsDeleted)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}});
    r.writeEntrants(10);
    r.activate();
    r.press(); // rolling, nothing stopped yet
    r.engine->FormKeyDown(Qt::Key_Escape);
    EXPECT_EQ(r.view.texts().last(), DrawEngine::kRollingEscText);
    EXPECT_FALSE(r.view.calls.contains("close"));
    r.press();
    r.engine->FormKeyDown(Qt::Key_Escape);
    r.engine->FormKeyDown(Qt::Key_Escape);
    EXPECT_TRUE(r.view.calls.contains("close"));
    EXPECT_EQ(r.view.boxes(), 0);

    Rig fresh;
    fresh.setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}});
    fresh.writeEntrants(10);
    fresh.activate();
    fresh.engine->FormClose();
    EXPECT_EQ(fresh.act.CurClass, -1);
    EXPECT_EQ(fresh.act.lblState, "当前尚未开始抽奖");
    EXPECT_EQ(fresh.scalar("select count(*) as n from w_run"), 0);
    EXPECT_EQ(fresh.scalar("select runid as n from w_bingo where id=1"), -1);
    EXPECT_FALSE(fresh.view.timerRunning);
}

TEST(EngineClose, ABottomClassOfTotalZeroKeepsTheEmptyRun)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 0, 2}});
    r.writeEntrants(10);
    r.activate();
    r.engine->FormClose();
    EXPECT_EQ(r.act.CurClass, 0);
    EXPECT_EQ(r.scalar("select count(*) as n from w_run"), 1);
}

TEST(EngineClose, ClosingAfterTheTopClassEndsTheRun)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}});
    r.writeEntrants(10);
    r.activate();
    r.drawScreen();
    r.view.messages.clear();
    r.engine->FormClose();
    EXPECT_EQ(r.act.CurClass, -1);
    EXPECT_EQ(r.view.texts(), QStringList{DrawEngine::kRunEndedText});
    EXPECT_EQ(r.scalar("select count(*) as n from w_run where curclass=-1"), 1);
}

TEST(EngineClose, StartKeysRunTheActionOthersDoNothing)
{
    for (int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_PageUp),
                    int(Qt::Key_PageDown), int(Qt::Key_A)}) {
        Rig r;
        r.setClasses({{"一等奖", 1, 1}});
        r.writeEntrants(3);
        r.activate();
        r.clock.t += 1100;
        r.engine->FormKeyDown(key);
        EXPECT_EQ(r.engine->state() == DrawEngine::State::Rolling, key != Qt::Key_A) << key;
    }
}

// A presentation clicker sends F5 and Esc from its start button and "." or B from its blank
// button; none of them may spoil the show.
TEST(EngineKeys, ClickerKeysAreSafe)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}});
    r.writeEntrants(10);
    r.activate();
    const auto key = [&r](int k, qint64 after = 100) {
        r.clock.t += after;
        r.engine->FormKeyDown(k);
    };

    // F5 and an Esc: the window stays, the operator is told how to leave.
    key(Qt::Key_F5);
    key(Qt::Key_Escape, 1100);
    EXPECT_FALSE(r.view.calls.contains("close"));
    EXPECT_EQ(r.view.texts(), QStringList{DrawEngine::kEscAgainText});
    // A second Esc only after the two seconds: asked again, still no close.
    key(Qt::Key_Escape, DrawEngine::kEscAgainMs + 1);
    EXPECT_FALSE(r.view.calls.contains("close"));
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);

    // Black and white: the same key or a start key brings the draw back, and that key starts nothing.
    const struct {
        int key, back;
        run::RunView::Blank blank;
    } blanks[] = {
        {Qt::Key_B, Qt::Key_B, run::RunView::Blank::Black},
        {Qt::Key_Period, Qt::Key_PageDown, run::RunView::Blank::Black},
        {Qt::Key_W, Qt::Key_Comma, run::RunView::Blank::White},
        {Qt::Key_Comma, Qt::Key_Space, run::RunView::Blank::White},
    };
    for (const auto &b : blanks) {
        SCOPED_TRACE(b.key);
        key(b.key);
        EXPECT_EQ(r.view.blank, b.blank);
        EXPECT_EQ(r.engine->nextPressText(), "恢复画面");
        key(b.back, 1100);
        EXPECT_EQ(r.view.blank, run::RunView::Blank::None);
        EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    }
    EXPECT_EQ(r.view.shownCaption, DrawEngine::kOpeningHint); // no press has reached the draw yet
    key(Qt::Key_B);
    key(Qt::Key_W);
    EXPECT_EQ(r.view.blank, run::RunView::Blank::White); // one blank to the other

    // While names roll: Esc only tells, the blank keys and F5 do nothing, the next press stops.
    key(Qt::Key_W);
    key(Qt::Key_PageDown, 1100);
    ASSERT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    EXPECT_EQ(r.view.shownCaption, "");
    r.view.messages.clear();
    for (int k : {int(Qt::Key_Escape), int(Qt::Key_Escape), int(Qt::Key_B), int(Qt::Key_Period), int(Qt::Key_F5)})
        key(k);
    EXPECT_EQ(r.view.texts(), (QStringList{DrawEngine::kRollingEscText, DrawEngine::kRollingEscText}));
    EXPECT_EQ(r.view.blank, run::RunView::Blank::None);
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Rolling);
    EXPECT_FALSE(r.view.calls.contains("close"));
    key(Qt::Key_PageDown, 1100);
    EXPECT_EQ(r.engine->state(), DrawEngine::State::Idle);
    EXPECT_EQ(r.records().size(), 2u);

    // Two Escs within two seconds close.
    key(Qt::Key_Escape, 1100);
    key(Qt::Key_Escape, DrawEngine::kEscAgainMs);
    EXPECT_TRUE(r.view.calls.contains("close"));
    EXPECT_EQ(r.view.boxes(), 0);
}

TEST(EngineKeys, TheConsoleLearnsWhatTheNextPressDoesAndTheLastStop)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"空奖", 0, 1}, {"二等奖", 2, 2}});
    r.writeEntrants(10);
    r.activate();
    EXPECT_EQ(r.engine->nextPressText(), "开始");
    EXPECT_EQ(r.engine->shownClass(), 2);
    r.press();
    EXPECT_EQ(r.engine->nextPressText(), "停止");
    r.press();
    EXPECT_EQ(r.engine->shownDrawn(), 2);
    EXPECT_EQ(r.engine->nextPressText(), "进入下一奖项：一等奖"); // the class of total 0 is skipped
    ASSERT_EQ(r.engine->lastStop().size(), 2u);
    const auto stop = r.engine->lastStop();
    EXPECT_EQ(stop[0].text, r.view.winners[1]);
    EXPECT_EQ(stop[1].text, r.view.winners[2]);

    // A void from the console is the run window's: same question, and the next press redraws.
    EXPECT_TRUE(r.engine->voidWinner(stop[1].detail));
    EXPECT_EQ(r.view.boxes(), 1); // the question, asked by the view where the operator looks
    EXPECT_TRUE(r.engine->lastStop()[1].voided);
    EXPECT_FALSE(r.engine->lastStop()[0].voided);
    EXPECT_EQ(r.engine->nextPressText(), "开始");
    r.drawScreen();
    ASSERT_EQ(r.engine->lastStop().size(), 1u);
    r.drawScreen();
    EXPECT_EQ(r.engine->nextPressText(), "结束抽奖");
    r.press();
    EXPECT_EQ(r.engine->nextPressText(), "");
}

TEST(EngineScreen, MaskingShowsOnScreenOnly)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}});
    r.writeEntrants(QStringList{"13812345678"});
    r.act.s.mask = true;
    r.act.s.maskFromText = "4";
    r.act.s.maskToText = "7";
    r.activate();
    r.drawScreen();
    EXPECT_EQ(r.view.screen, "138****5678\n\r");
    EXPECT_EQ(r.view.winners.last(), "13812345678");
    store::Query q(&r.store.db);
    q.setSql("select bingoperson,personline,typeof(personline) as t from w_rundetail");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.fieldText("bingoperson"), "13812345678");
    EXPECT_EQ(q.fieldText("t"), "integer");
}

TEST(EngineInput, BlankLinesAreDroppedAndTheFileRewritten)
{
    Rig r;
    r.setClasses({{"一等奖", 2, 2}});
    r.writeEntrants(QStringList{"张三", "", "李四", "  ", "张三"});
    r.activate();
    EXPECT_EQ(r.engine->entrants().size(), 3);
    EXPECT_EQ(testutil::readFile(r.act.s.personList), platform::toAnsi("张三\r\n李四\r\n张三\r\n"));
}

TEST(EngineInput, BinaryEntrantFileStillDrawsSafely)
{
    Rig r;
    r.setClasses({{"一等奖", 3, 3}});
    QByteArray junk("\x00\xff\x81\r\n\x01\x02\x03\n\xfe\xfe\xfe\xfe\n", 14);
    junk += QByteArray(300000, '\xA1');
    ASSERT_TRUE(testutil::writeFile(r.act.s.personList, junk));
    r.activate();
    r.drawScreen();
    EXPECT_EQ(r.records().size(), 3u);
    EXPECT_EQ(r.act.CurBingoNum, 3);
}
