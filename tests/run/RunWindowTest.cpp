// The run window driven offscreen as an operator drives it: keys and the button, a whole draw
// with a hand-moved clock and a seeded random source, and the layout of what the audience sees.
#include "EngineRig.h"

#include "platform/Dialogs.h"
#include "run/RunLayout.h"
#include "run/RunWidgets.h"
#include "run/TextFit.h"
#include "run/TfrmRun.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using enginetest::ClassDef;
using enginetest::ManualClock;
using enginetest::ScriptedRandom;
using run::DrawEngine;

namespace
{

class RunWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::setScripted(true);
        act.id = 1;
        act.s.personList = store.folder.file("list.txt");
        act.s.movie = "从天而降";
        act.lblTitle = "134,黑体,65535,36,1,0,0,0";
        act.lblSubTitle = "134,幼圆,16777215,20,1,0,0,0";
        act.s.listFont = "134,幼圆,16777215,14,1,0,0,0";
        wire(std::make_unique<TfrmRun>(act, store.qry));
    }
    // Takes the window under test and gives it the test's clock, random source and media.
    void wire(std::unique_ptr<TfrmRun> window)
    {
        w = std::move(window);
        w->setClockAndRandom(&clock, &rng);
        w->media.startBackgroundMusic = [this](const QString &p) { media << "bk:" + p; };
        w->media.startWinMusic = [this](const QString &p) { media << "win:" + p; };
        w->media.stopMusic = [this] { media << "stop"; };
        w->media.showWinningAnimation = [this](QWidget *over, const QString &movie) {
            EXPECT_EQ(over, w.get());
            // The screen on show during the animation is the one being recorded.
            media << "anim:" + movie + ":" + w->shownScreenLabel()->text();
        };
        w->onMainState = [this] { mainStates << act.lblState; };
    }
    void TearDown() override
    {
        w.reset();
        Dialogs::setScripted(false);
    }

    void setClasses(const std::vector<ClassDef> &defs)
    {
        act.classes.clear();
        for (const ClassDef &c : defs) {
            ClassNode node;
            node.text = c.name;
            node.rec.TotalNum = c.total;
            node.rec.ScreenNum = c.screen;
            node.rec.Cols = c.cols;
            node.rec.ClassFont = "134,幼圆,65535,32,1,0,0,0";
            node.rec.classNamefont = "134,幼圆,16777215,28,1,0,0,0";
            act.classes.push_back(node);
        }
    }
    void writeEntrants(int count)
    {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += "p" + QByteArray::number(i) + "\r\n";
        ASSERT_TRUE(testutil::writeFile(act.s.personList, bytes));
    }

    // Shows the window at the given size and lets the opening run.
    void open(int width = 1024, int height = 768)
    {
        w->setGeometry(0, 0, width, height);
        w->show();
        QCoreApplication::processEvents();
        // The opening hint is a caption on the window, not a box.
        ASSERT_TRUE(Dialogs::shown().isEmpty());
        ASSERT_EQ(w->lblCaption->isVisible(), act.CurClass != -1);
        if (act.CurClass != -1) {
            ASSERT_EQ(w->lblCaption->text(), QString(DrawEngine::kOpeningHint).replace('\r', '\n'));
        }
    }
    // Esc twice, as the operator leaves the window.
    void leave()
    {
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    }
    // A key 1.1 s after the previous press: past the debounce.
    void key(int k)
    {
        clock.t += 1100;
        QTest::keyClick(w.get(), Qt::Key(k));
    }
    QStringList messages()
    {
        QStringList out;
        for (const Dialogs::Shown &s : Dialogs::shown())
            out << s.caption + "|" + s.text;
        return out;
    }
    int scalar(const QString &sql)
    {
        store::Query q(&store.db);
        q.setSql(sql);
        EXPECT_TRUE(q.open()) << sql.toStdString();
        return q.fieldInt("n");
    }

    testutil::TempStore store;
    ActivityModel act;
    ManualClock clock;
    ScriptedRandom rng;
    std::unique_ptr<TfrmRun> w;
    QStringList media;
    QStringList mainStates;
};

QString begun(const QString &cls, int n)
{
    return QString("抽奖中...,当前奖项:\"%1\",已抽出%2人").arg(cls).arg(n);
}

} // namespace

// ---- a whole draw ------------------------------------------------------------------------------

TEST_F(RunWindow, WholeDrawByKeysAndButton)
{
    setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}, {"三等奖", 3, 3}});
    writeEntrants(12);
    act.s.music1 = store.folder.file("bk.wav");
    act.s.music2 = store.folder.file("ok.wav");
    ASSERT_TRUE(testutil::writeFile(act.s.music1, "RIFF"));
    ASSERT_TRUE(testutil::writeFile(act.s.music2, "RIFF"));
    act.s.speed = 30;
    open();
    EXPECT_EQ(w->lblClassName->text(), "三等奖");
    EXPECT_EQ(w->btnStart->text(), "开始");
    EXPECT_EQ(w->btnStart->accessibleName(), "开始");

    // Space starts: the roll runs on the window's timer at the activity's speed.
    key(Qt::Key_Space);
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Rolling);
    EXPECT_EQ(w->btnStart->text(), "停止");
    EXPECT_EQ(w->btnStart->accessibleName(), "停止");
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 30);
    EXPECT_EQ(media, QStringList{"bk:" + act.s.music1});
    const QString firstScreen = w->shownScreenLabel()->text();
    EXPECT_FALSE(firstScreen.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(w->shownScreenLabel()->text() != firstScreen, 2000); // ticks keep rolling

    // A second press inside the debounce does nothing; Esc while rolling only tells the operator,
    // in the small line at the bottom (there is no console), never in a box.
    EXPECT_FALSE(w->lblCaption->isVisible()); // the first press took the opening caption away
    clock.t += 800;
    QTest::keyClick(w.get(), Qt::Key_Space);
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Rolling);
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(w->lblNotice->isVisible());
    EXPECT_EQ(w->lblNotice->text(), "抽奖进行中，请先停止抽奖");
    EXPECT_GT(w->lblNotice->y(), w->height() - 60);
    EXPECT_FALSE(w->close()); // nor does any other close cut the roll off
    EXPECT_TRUE(w->isVisible());
    Dialogs::clearShown();

    // Enter stops: the records, then the win music and the animation over the window.
    media.clear();
    key(Qt::Key_Return);
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Idle);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->btnStart->text(), "开始");
    const QString winners = w->shownScreenLabel()->text();
    ASSERT_EQ(media.size(), 2);
    EXPECT_EQ(media[0], "win:" + act.s.music2);
    EXPECT_EQ(media[1], "anim:从天而降:" + winners);
    EXPECT_EQ(act.CurBingoNum, 3);
    EXPECT_EQ(w->lblCurbingonum->text(), "3");
    EXPECT_EQ(mainStates.last(), begun("三等奖", 3));
    EXPECT_EQ(scalar("select count(*) as n from w_rundetail"), 3);
    // The winners list: the class, then its winners, the newest at the bottom.
    ASSERT_EQ(w->winnerLines().size(), 4);
    EXPECT_EQ(w->winnerLines()[0], "三等奖");
    EXPECT_EQ(w->lblBingo->text().split('\n').last(), w->winnerLines().last());
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(winners.contains(w->winnerLines()[i]));

    // Page Down, Page Up and a click on the button work as Space does.
    key(Qt::Key_PageDown);
    EXPECT_EQ(w->lblClassName->text(), "二等奖");
    EXPECT_EQ(w->lblClassName2->text(), "二等奖");
    EXPECT_EQ(w->lblTotalNum->text(), "2");
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Rolling);
    key(Qt::Key_PageUp);
    EXPECT_EQ(act.CurBingoNum, 2);
    clock.t += 1100;
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    EXPECT_EQ(w->lblClassName->text(), "一等奖");
    clock.t += 1100;
    QTest::mouseClick(w->btnStart, Qt::LeftButton);
    EXPECT_EQ(scalar("select count(*) as n from w_rundetail"), 6);

    // After the top class the next press ends the run instead of rolling: an end caption over the
    // last winners, who stay on screen.
    Dialogs::clearShown();
    const QString lastWinners = w->shownScreenLabel()->text();
    key(Qt::Key_Space);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(w->lblClassName->text(), DrawEngine::kRunEndedCaption);
    EXPECT_EQ(w->shownScreenLabel()->text(), lastWinners);
    EXPECT_TRUE(w->shownScreenLabel()->isVisible());
    EXPECT_EQ(w->lblClassName->y(), run::kClassNameTop);
    EXPECT_EQ(w->lblClassName2->text(), "抽奖结束");
    EXPECT_EQ(w->lblTotalNum->text(), "0");
    EXPECT_EQ(w->lblCurbingonum->text(), "0");
    EXPECT_EQ(act.CurClass, -1);
    EXPECT_EQ(act.btnStartCaption, "开始当前抽奖");
    EXPECT_EQ(mainStates.last(), "抽奖结束，可开始新一轮抽奖");

    // Esc when idle closes the window once pressed twice.
    leave();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(scalar("select count(*) as n from w_run where curclass=-1"), 1);
}

// What a presentation clicker sends: F5 and Esc from its start button, "." or B from its blank one.
TEST_F(RunWindow, AClickerCannotSpoilTheShow)
{
    setClasses({{"一等奖", 2, 2}});
    writeEntrants(6);
    open();
    const auto click = [this](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, qint64 after = 300) {
        clock.t += after;
        QTest::keyClick(w.get(), k, mods);
    };
    click(Qt::Key_F5);
    click(Qt::Key_F5, Qt::ShiftModifier);
    click(Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(Dialogs::shown().isEmpty());
    EXPECT_TRUE(w->lblNotice->isVisible());
    EXPECT_EQ(w->lblNotice->text(), DrawEngine::kEscAgainText);
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Idle);

    // Black, then back with a start key that starts nothing; white, back with its own key.
    const auto blankColour = [this] { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); };
    for (Qt::Key k : {Qt::Key_B, Qt::Key_Period}) {
        click(k, Qt::NoModifier, 2500);
        EXPECT_TRUE(w->pnlBlank->isVisible());
        EXPECT_EQ(blankColour(), QColor(Qt::black));
        click(Qt::Key_PageDown, Qt::NoModifier, 1100);
        EXPECT_FALSE(w->pnlBlank->isVisible());
        EXPECT_EQ(w->engine().state(), DrawEngine::State::Idle);
    }
    click(Qt::Key_W);
    EXPECT_EQ(blankColour(), QColor(Qt::white));
    click(Qt::Key_W);
    EXPECT_FALSE(w->pnlBlank->isVisible());

    // Rolling: the blank key does nothing and the roll goes on.
    click(Qt::Key_PageDown, Qt::NoModifier, 1100);
    ASSERT_EQ(w->engine().state(), DrawEngine::State::Rolling);
    click(Qt::Key_B);
    EXPECT_FALSE(w->pnlBlank->isVisible());
    click(Qt::Key_PageDown, Qt::NoModifier, 1100);
    EXPECT_EQ(scalar("select count(*) as n from w_rundetail"), 2);

    // Two quick Escs close.
    click(Qt::Key_Escape, Qt::NoModifier, 2500);
    EXPECT_TRUE(w->isVisible());
    click(Qt::Key_Escape, Qt::NoModifier, 1500);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Dialogs::shown().isEmpty());
}

TEST_F(RunWindow, ALongWinnerLineIsElidedInTheMiddleKeepingTheVoidMark)
{
    QFont f;
    f.setPixelSize(16);
    const QFontMetrics fm(f);
    const QString name = QString::fromUtf8("韦宇娟 财务部 华东区域市场营销与客户服务中心");
    const QString voided = name + QString::fromUtf8("（作废）");
    const int narrow = fm.horizontalAdvance(name) / 2;
    EXPECT_EQ(run::elideWinnerLine(name, fm, 2000), name);
    const QString plain = run::elideWinnerLine(name, fm, narrow);
    EXPECT_LE(fm.horizontalAdvance(plain), narrow);
    EXPECT_TRUE(plain.contains(QChar(0x2026)));
    EXPECT_TRUE(plain.startsWith(name.left(1)));
    EXPECT_TRUE(plain.endsWith(name.right(1)));
    const QString marked = run::elideWinnerLine(voided, fm, narrow);
    EXPECT_LE(fm.horizontalAdvance(marked), narrow);
    EXPECT_TRUE(marked.endsWith(QString::fromUtf8("（作废）"))) << marked.toStdString();
    EXPECT_TRUE(marked.contains(QChar(0x2026)));
    // Narrower than the mark itself: still the mark, after an ellipsis.
    EXPECT_TRUE(run::elideWinnerLine(voided, fm, 5).endsWith(QString::fromUtf8("…（作废）")));

    // On the window: the list panel's width bounds every shown line.
    setClasses({{"一等奖", 1, 1}});
    writeEntrants(3);
    act.s.listWidth = 120;
    open();
    w->setWinnerList({"一等奖", voided, "p1"});
    w->strikeWinnerLines({1});
    EXPECT_TRUE(w->lblBingo->text().contains(QString::fromUtf8("（作废）</s>"))) << w->lblBingo->text().toStdString();
    EXPECT_TRUE(w->lblBingo->text().contains(QChar(0x2026)));
    EXPECT_LE(w->lblBingo->width(), w->pnlList->width() + 4);
    EXPECT_EQ(w->winnerLines()[1], voided); // the list keeps the whole line
}

TEST_F(RunWindow, ClosingWithNothingDrawnLeavesNoRun)
{
    setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}});
    writeEntrants(5);
    open();
    EXPECT_EQ(scalar("select count(*) as n from w_run"), 1);
    leave();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(scalar("select count(*) as n from w_run"), 0);
    EXPECT_EQ(act.CurClass, -1);
    ASSERT_FALSE(mainStates.isEmpty());
    EXPECT_EQ(mainStates.last(), "当前尚未开始抽奖");

    // The window is reused: the next showing prepares a fresh run again.
    Dialogs::clearShown();
    open();
    EXPECT_EQ(scalar("select count(*) as n from w_run"), 1);
    EXPECT_EQ(w->lblClassName->text(), "二等奖");
}

TEST_F(RunWindow, AnchorsAndThePublicValueAreShownAndReadOutAsShown)
{
    setClasses({{"一等奖", 3, 3}});
    writeEntrants(12);
    open();
    QLabel *line = w->lblCommitment;
    ASSERT_EQ(w->engine().commitment().size(), 64);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "承诺 " + w->engine().commitment().left(16));
    EXPECT_EQ(line->accessibleName(), line->text());
    EXPECT_GE(line->font().pixelSize(), 40); // before the first stop: for a phone at the back
    EXPECT_TRUE(w->rect().contains(line->geometry()));
    EXPECT_FALSE(w->lblRecordHead->isVisible());

    // Digits from the main row and the keypad, and Backspace.
    QTest::keyClick(w.get(), Qt::Key_4);
    QTest::keyClick(w.get(), Qt::Key_2, Qt::KeypadModifier);
    QTest::keyClick(w.get(), Qt::Key_7);
    QTest::keyClick(w.get(), Qt::Key_Backspace);
    EXPECT_EQ(w->lblPublicValue->text(), "现场公开随机数：42");
    EXPECT_EQ(w->lblPublicValue->accessibleName(), "现场公开随机数：42");
    EXPECT_TRUE(w->rect().contains(w->lblPublicValue->geometry()));
    for (const QLabel *l : {line, w->lblPublicValue})
        EXPECT_FALSE(l->geometry().intersects(w->btnStart->geometry())) << l->text().toStdString();

    key(Qt::Key_Space);
    key(Qt::Key_Space);
    EXPECT_EQ(w->engine().publicValue(), "42");
    EXPECT_LT(line->font().pixelSize(), 40);
    EXPECT_TRUE(w->lblRecordHead->isVisible());
    EXPECT_EQ(w->lblRecordHead->text(), "记录 " + w->engine().recordHead().left(16));
    EXPECT_EQ(w->lblRecordHead->accessibleName(), w->lblRecordHead->text());
    EXPECT_TRUE(w->rect().contains(w->lblRecordHead->geometry()));
    EXPECT_FALSE(w->lblRecordHead->geometry().intersects(line->geometry()));
    // Sealed, the value stays on screen beside the anchors, clear of the winners list.
    EXPECT_EQ(w->lblPublicValue->text(), "现场公开随机数：42");
    EXPECT_FALSE(w->lblPublicValue->geometry().intersects(w->pnlList->geometry()));
    EXPECT_FALSE(w->lblPublicValue->geometry().intersects(w->lblRecordHead->geometry()));
    leave();

    ASSERT_TRUE(testutil::writeFile(store.folder.file("win.ini"), "[clwin]\r\nHideCommitment=1\r\n"));
    open();
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(w->lblRecordHead->isVisible());
}

TEST_F(RunWindow, AHeldKeyIsOnePressAndTheRollIntervalIsNeverBelowTen)
{
    setClasses({{"一等奖", 3, 3}});
    writeEntrants(10);
    act.s.speed = 5;
    open();
    clock.t += 1100;
    QTest::keyClick(w.get(), Qt::Key_Space);
    EXPECT_EQ(w->Timer1->interval(), 10);
    // The repeats of a held key, even long after the press, neither stop nor restart the draw.
    clock.t += 5000;
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QCoreApplication::sendEvent(w.get(), &repeat);
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Rolling);
    key(Qt::Key_Space);
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Idle);
}

// A run window whose roll tick is slow, as on a busy laptop with a long list: every time the
// tick lets events through it first loses a millisecond, so presses arriving from another
// thread often land inside the tick.
class SlowTickRun : public TfrmRun
{
public:
    using TfrmRun::TfrmRun;
    void processEvents() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TfrmRun::processEvents();
    }
};

// Calls `seen` with every event that reaches `target`, before the target handles it.
class EventWatch : public QObject
{
public:
    EventWatch(QObject *target, std::function<void(QEvent *)> seen) : m_seen(std::move(seen))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        m_seen(e);
        return false;
    }

private:
    std::function<void(QEvent *)> m_seen;
};

TEST_F(RunWindow, EveryPressActsWhereverItLandsInTheTickWhileACoreIsBusy)
{
    wire(std::make_unique<SlowTickRun>(act, store.qry));
    setClasses({{"一等奖", 1000, 10}});
    writeEntrants(2000);
    act.s.speed = 10;
    open();

    constexpr int kPresses = 40;
    std::atomic<int> delivered{0};
    int inTick = 0;
    // Each press is 1.1 s after the one before on the engine's clock: all of them are outside
    // the lock-out and must act.
    EventWatch watch(w.get(), [&](QEvent *e) {
        if (e->type() != QEvent::KeyPress)
            return;
        if (w->engine().state() == DrawEngine::State::Rolling && !w->Timer1->isActive())
            ++inTick;
        clock.t += 1100;
        delivered.fetch_add(1);
    });

    std::atomic<bool> running{true};
    std::thread burner([&] {
        volatile quint64 spin = 0;
        while (running.load(std::memory_order_relaxed))
            spin = spin + 1;
    });
    // A clicker on another thread, pressing at random moments against the roll's ticks.
    std::thread clicker([&] {
        std::mt19937 gen(2024);
        std::uniform_int_distribution<int> pause(0, 60);
        for (int i = 0; i < kPresses && running; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(gen)));
            QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
            QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier));
            while (running && delivered.load() <= i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto settled = [&] {
        return delivered.load() == kPresses && w->engine().state() == DrawEngine::State::Idle &&
               scalar("select count(*) as n from w_rundetail") == kPresses / 2 * 10;
    };
    QElapsedTimer limit;
    limit.start();
    while (!settled() && limit.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    running = false;
    clicker.join();
    burner.join();

    EXPECT_EQ(delivered.load(), kPresses);
    EXPECT_EQ(scalar("select count(*) as n from w_rundetail"), kPresses / 2 * 10) << inTick << " presses landed in a tick";
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Idle);
    // Not a test of the phase if no press met a tick.
    EXPECT_GT(inTick, 0);
}

// ---- layout ------------------------------------------------------------------------------------

TEST(RunLayout, PanelsFollowTheFormulas)
{
    struct Case {
        const char *what;
        run::LayoutInput in;
        QPoint subtitle;
        QRect list, prize, cls, button;
    };
    auto input = [](QSize win, QSize title, QSize sub, bool btn, bool list, bool prize) {
        run::LayoutInput in;
        in.window = win;
        in.titleShown = !title.isEmpty();
        in.title = title;
        in.subtitleShown = !sub.isEmpty();
        in.subtitle = sub;
        in.buttonShown = btn;
        in.listShown = list;
        in.listWidth = 136;
        in.prizeShown = prize;
        return in;
    };
    const Case cases[] = {
        {"empty titles",
         input({1024, 768}, {}, {}, true, true, true),
         {512, 20},
         {11, 30, 136, 631},
         {739, 30, 265, 631},
         {150, 30, 586, 631},
         {386, 681, 251, 52}},
        {"button hidden",
         input({1024, 768}, {}, {}, false, true, true),
         {512, 20},
         {11, 30, 136, 718},
         {739, 30, 265, 718},
         {150, 30, 586, 718},
         {386, 681, 251, 52}},
        {"all hidden",
         input({1920, 1080}, {}, {}, false, false, false),
         {960, 20},
         {11, 30, 0, 1030},
         {1900, 30, 0, 1030},
         {14, 30, 1883, 1030},
         {834, 993, 251, 52}},
        // title 49 high: subtitle at 20 + 49 * 6 div 5 = 78, a third of the title's width right
        // of its left; the panels start two subtitle heights lower.
        {"titles",
         input({1920, 1080}, {601, 49}, {300, 27}, true, true, true),
         {659 + 200, 78},
         {11, 132, 136, 841},
         {1635, 132, 265, 841},
         {150, 132, 1482, 841},
         {834, 993, 251, 52}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const run::Layout l = run::computeLayout(c.in);
        EXPECT_EQ(l.subtitle, c.subtitle);
        EXPECT_EQ(l.list, c.list);
        EXPECT_EQ(l.prize, c.prize);
        EXPECT_EQ(l.cls, c.cls);
        EXPECT_EQ(l.button, c.button);
    }
    // All hidden: the class panel's right edge is 23 pixels from the window's.
    const run::Layout l = run::computeLayout(cases[2].in);
    EXPECT_EQ(1920 - (l.cls.x() + l.cls.width()), 23);
}

TEST_F(RunWindow, WindowPlacesItsPartsByTheFormulas)
{
    setClasses({{"一等奖", 5, 5}});
    writeEntrants(10);
    act.s.title = "二〇二五年度年会幸运大抽奖";
    act.s.subTitle = "好运连连";
    open(1920, 1080);
    const QSize t = w->lbltitle->size();
    const QSize s = w->lblSubtitle->size();
    EXPECT_GT(t.width(), 0);
    EXPECT_EQ(w->lbltitle->pos(), QPoint((1920 - t.width()) / 2, 20));
    EXPECT_EQ(w->lblSubtitle->pos(), QPoint((1920 - t.width()) / 2 + t.width() / 3, 20 + t.height() * 6 / 5));
    EXPECT_EQ(w->btnStart->geometry(), QRect(834, 993, 251, 52));
    const int top = 20 + t.height() * 6 / 5 + 2 * s.height();
    EXPECT_EQ(w->pnlList->geometry(), QRect(11, top, 136, 993 - top - 20));
    EXPECT_EQ(w->pnlPrize->geometry(), QRect(1635, top, 265, 993 - top - 20));
    EXPECT_EQ(w->pnlClass->geometry(), QRect(150, top, 1482, 993 - top - 20));
    EXPECT_EQ(w->bkimg->geometry(), w->rect());
    w->close();

    // Empty titles, all parts hidden, at another size.
    act.s.title.clear();
    act.s.subTitle.clear();
    act.s.hideBtn = act.s.hideBingoList = act.s.hideClass = true;
    open(1024, 768);
    EXPECT_TRUE(w->lbltitle->isHidden());
    EXPECT_TRUE(w->lblSubtitle->isHidden());
    EXPECT_TRUE(w->btnStart->isHidden());
    EXPECT_EQ(w->pnlClass->geometry(), QRect(14, 30, 1024 - 37, 768 - 30 - 20));
    // The keys still draw.
    key(Qt::Key_Space);
    EXPECT_EQ(w->engine().state(), DrawEngine::State::Rolling);
}

TEST_F(RunWindow, BackgroundPictureAsNamedElseTheDefaultElseTheEarlierOne)
{
    setClasses({{"一等奖", 1, 1}});
    writeEntrants(3);
    const auto picture = [this](const QString &name, Qt::GlobalColor c) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(c);
        ASSERT_TRUE(img.save(store.folder.file(name)));
    };
    const auto shownColor = [this] { return QColor(w->bkimg->picture().pixel(4, 4)); };
    picture("bkimg.jpg", Qt::red);
    picture("blue.png", Qt::blue);
    const struct {
        QString setting;
        bool removeDefault;
        QColor expected;
    } cases[] = {
        {"", false, Qt::red},                             // the program folder's bkimg.jpg
        {"blue.png", false, Qt::blue},                    // relative to the program folder
        {"nothing.jpg", false, Qt::red},                  // no such file: the default
        {store.folder.file("blue.png"), false, Qt::blue}, // as written
        {"nothing.jpg", true, Qt::blue},                  // nothing at all: the earlier one stays
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        if (c.removeDefault)
            QFile::remove(store.folder.file("bkimg.jpg"));
        act.s.bkImg = c.setting;
        open();
        ASSERT_TRUE(w->bkimg->hasPicture());
        const QColor got = shownColor();
        EXPECT_LT(qAbs(got.red() - c.expected.red()) + qAbs(got.blue() - c.expected.blue()), 40)
            << got.name().toStdString();
        w->close();
    }
}

TEST_F(RunWindow, ClassAndPrizePanel)
{
    setClasses({{"一等奖", 1, 1}, {"二等奖", 4, 2, 1}});
    act.classes[1].rec.Prize = "平板电脑";
    act.classes[1].rec.MemoPrize = "价值3000元\r\n品牌随机";
    QImage pic(120, 80, QImage::Format_RGB32);
    pic.fill(Qt::green);
    ASSERT_TRUE(pic.save(store.folder.file("prize.png")));
    act.classes[1].rec.Pic = "prize.png"; // relative to the program folder
    act.classes[0].rec.Pic = "missing.png";
    writeEntrants(10);
    open();

    const int panel = w->pnlClass->width();
    EXPECT_EQ(w->lblClassName->pos(), QPoint((panel - w->lblClassName->width()) / 2, 12));
    EXPECT_EQ(w->lblClassName2->text(), "二等奖");
    EXPECT_EQ(w->lblClassName2->pos(), QPoint(122, 20));
    EXPECT_EQ(w->lblTotalNum->text(), "4");
    EXPECT_EQ(w->lblCurbingonum->text(), "0");
    EXPECT_EQ(w->lblPrize->pos(), QPoint((265 - w->lblPrize->width()) / 2, 92));
    EXPECT_EQ(w->lblMemoPrize->text(), "价值3000元\n品牌随机");
    EXPECT_EQ(w->lblMemoPrize->pos(), QPoint((265 - w->lblMemoPrize->width()) / 2, 116));
    EXPECT_FALSE(w->imgpic->isHidden());
    EXPECT_EQ(w->imgpic->geometry(), QRect((265 - 120) / 2, 116 + w->lblMemoPrize->height() + 10, 120, 80));
    const QString caption = w->findChild<QLabel *>("lblCaptionTotal")->text();
    EXPECT_EQ(caption, "总 人 数：");
    // A screen reader hears each value, what it is, and the caption beside it.
    using testutil::Heard;
    EXPECT_EQ(testutil::heard(w->lblTotalNum), (Heard{"4", "总人数", {"总 人 数："}}));
    EXPECT_EQ(testutil::heard(w->lblCurbingonum), (Heard{"0", "已抽出数", {"已抽出数："}}));
    EXPECT_EQ(testutil::heard(w->lblClassName2), (Heard{"二等奖", "当前项目", {"当前项目："}}));
    EXPECT_EQ(testutil::heard(w->lblClassName), (Heard{"二等奖", "当前奖项", {}}));
    EXPECT_EQ(testutil::heard(w->lblPrize), (Heard{"平板电脑", "奖品", {}}));
    EXPECT_EQ(testutil::heard(w->lblMemoPrize), (Heard{"价值3000元\n品牌随机", "奖品说明", {}}));

    // A screen of 2 in two columns: one row, each entrant followed by its separator.
    key(Qt::Key_Space);
    run::RaisedLabel *screen = w->shownScreenLabel();
    const QStringList row = screen->text().split("    ");
    EXPECT_EQ(row.size(), 2);
    EXPECT_FALSE(screen->text().contains('\r'));
    const int nameBottom = w->lblClassName->y() + w->lblClassName->height();
    EXPECT_EQ(screen->pos(), QPoint((panel - screen->width()) / 2,
                                    12 + (w->pnlClass->height() - nameBottom - screen->height()) / 2 + 10));
    key(Qt::Key_Space);
    key(Qt::Key_Space); // second screen of the class
    key(Qt::Key_Space);

    // The class with no picture file: picture hidden, one pixel high.
    key(Qt::Key_Space);
    EXPECT_EQ(w->lblClassName->text(), "一等奖");
    EXPECT_TRUE(w->imgpic->isHidden());
    EXPECT_EQ(w->imgpic->height(), 1);
}

TEST_F(RunWindow, HiddenClassNameSitsAboveThePanel)
{
    setClasses({{"一等奖", 1, 1}});
    writeEntrants(3);
    act.s.hideClassName = true;
    open();
    EXPECT_EQ(w->lblClassName->y(), -w->lblClassName->height() - 1);
}

TEST_F(RunWindow, ScreenLabelsSwapInOneStepWithRowsAsLineBreaks)
{
    setClasses({{"一等奖", 1, 1}});
    writeEntrants(3);
    open();
    run::RaisedLabel *before = w->shownScreenLabel();
    w->showScreenText("a    b    c\n\rd    e    f\n\rg    ");
    run::RaisedLabel *after = w->shownScreenLabel();
    EXPECT_NE(before, after);
    EXPECT_TRUE(before->isHidden());
    EXPECT_EQ(after->text(), "a    b    c\nd    e    f\ng    ");
    w->showScreenText("x\n\r");
    EXPECT_EQ(w->shownScreenLabel(), before);
    EXPECT_EQ(before->text(), "x");
    EXPECT_TRUE(after->isHidden());
}

TEST_F(RunWindow, NewestWinnerStaysAtThePanelsBottomEdge)
{
    setClasses({{"一等奖", 1, 1}});
    writeEntrants(3);
    open();
    w->setWinnerList({"一等奖", "p1"});
    EXPECT_EQ(w->lblBingo->y(), 0); // a short list stays at the top
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << "winner" + QString::number(i);
    w->setWinnerList(many);
    w->appendToWinnerList("newest");
    const int panel = w->pnlList->height();
    EXPECT_LT(w->lblBingo->y(), 0);
    EXPECT_EQ(w->lblBingo->y() + w->lblBingo->height(), panel);
    EXPECT_TRUE(w->lblBingo->text().endsWith("winner4999\nnewest"));
    EXPECT_EQ(w->winnerLines().size(), 5001);
}

TEST(RunScreen, SettingChoosesAConnectedScreen)
{
    const QStringList names{"HDMI-1", "DP-2", "VGA-1"};
    const struct {
        const char *setting;
        int expected;
    } cases[] = {
        {"", 1},  {"0", 1},  {"1", 0},    {"3", 2},     {" 2 ", 1},
        {"4", 1}, {"-1", 1}, {"dp-2", 1}, {"VGA-1", 2}, {"HDMI-9", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(run::chooseRunScreen(c.setting, names, 1), c.expected);
    }
}

TEST_F(RunWindow, FillsTheScreenOfTheMainWindowUnlessWinIniNamesOne)
{
    EXPECT_EQ(w->targetScreen(), QGuiApplication::primaryScreen());
    ASSERT_TRUE(testutil::writeFile(store.folder.file("win.ini"), "[clwin]\r\nRunScreen=1\r\n"));
    EXPECT_EQ(w->targetScreen(), QGuiApplication::screens().first());
    ASSERT_TRUE(testutil::writeFile(store.folder.file("win.ini"), "[clwin]\r\nRunScreen=no such screen\r\n"));
    EXPECT_EQ(w->targetScreen(), QGuiApplication::primaryScreen());
}

// Needs two screens: ctest runs it as run_window_two_screens, on an offscreen platform with an
// operator's screen and a projector.
TEST_F(RunWindow, UnpluggedProjectorMovesTheWindowAndTheDrawGoesOn)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        GTEST_SKIP() << "needs a second screen; run as run_window_two_screens";
    QScreen *operatorScreen = screens[0], *projector = screens[1];
    ASSERT_TRUE(testutil::writeFile(store.folder.file("win.ini"), "[clwin]\r\nRunScreen=2\r\n"));
    setClasses({{"一等奖", 4, 2}});
    writeEntrants(10);
    bool ran = false;
    Dialogs::setModalHandler([&](QDialog *d) {
        ran = true;
        d->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->screen(), projector);
        EXPECT_EQ(w->geometry(), projector->geometry());
        key(Qt::Key_Space);
        EXPECT_TRUE(w->Timer1->isActive());

        // What the system reports when the projector is unplugged, before Qt's own fallback.
        emit qGuiApp->screenRemoved(projector);
        EXPECT_EQ(w->screen(), operatorScreen);
        EXPECT_EQ(w->geometry(), operatorScreen->geometry());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->bkimg->geometry(), QRect(QPoint(), operatorScreen->size()));

        // The roll goes on, and the stop records its winners.
        EXPECT_TRUE(w->Timer1->isActive());
        key(Qt::Key_Space);
        EXPECT_EQ(scalar("select count(*) as n from w_rundetail"), 2);
        d->hide();
        return 0;
    });
    w->showRun();
    EXPECT_TRUE(ran);
}

TEST(RaisedText, InkWithALightCopyAboveAndADarkCopyBelow)
{
    QWidget back;
    back.setAutoFillBackground(true);
    QPalette pal = back.palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    back.setPalette(pal);
    back.resize(400, 200);
    auto *label = new run::RaisedLabel(&back, "lbl");
    QFont f;
    f.setPixelSize(48);
    label->setFont(f);
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, QColor(255, 255, 0));
    label->setPalette(ink);
    label->setText("工工\n工");
    label->adjustSize();
    EXPECT_EQ(label->relief(), 2);
    const QImage img = back.grab().toImage();
    int yellow = 0, light = 0, dark = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() < 40)
                ++yellow;
            else if (c.blue() > 170 && c.red() > 170)
                ++light;
            else if (c.red() < 60 && c.green() < 60)
                ++dark;
        }
    }
    EXPECT_GT(yellow, 300);
    EXPECT_GT(light, 50);
    EXPECT_GT(dark, 50);
    // Two lines, one below the other.
    EXPECT_GT(label->height(), 2 * 48);
}

// ---- text that fits -------------------------------------------------------------------------

namespace
{
// The pixel size the window gives a font spec's point size.
int specPixels(const QString &spec)
{
    return (spec.split(',').value(3).toInt() * 96 + 36) / 72;
}
} // namespace

TEST(TextFit, ShrinksStepByStepButNotBelowReadable)
{
    // Text `width` pixels wide per pixel of font size, in a room of 600.
    const auto fitsIn600 = [](int perPixel) { return [perPixel](int px) { return px * perPixel <= 600; }; };
    EXPECT_EQ(run::fittingPixelSize(40, 16, fitsIn600(10)), 40); // fits as set
    EXPECT_EQ(run::fittingPixelSize(40, 16, fitsIn600(20)), 30); // 40, 36, 33, 30: the first that fits
    EXPECT_EQ(run::fittingPixelSize(40, 16, fitsIn600(100)), 16); // even the smallest is too wide
    EXPECT_EQ(run::fittingPixelSize(12, 16, fitsIn600(100)), 12); // already small: left alone
    int tried = 0;
    run::fittingPixelSize(400, 16, [&](int px) {
        ++tried;
        return px <= 17;
    });
    EXPECT_LT(tried, 40); // steps of a tenth, not of a pixel
}

TEST_F(RunWindow, LongNamesAndTitlesFitAt1024x768)
{
    const QString longName = QString::fromUtf8("华东区域市场营销与客户服务中心高级经理张三丰");
    setClasses({{"一等奖", 2, 2}});
    act.classes[0].text = QString::fromUtf8("二〇二五年度特别贡献奖暨董事长特别奖一等奖");
    writeEntrants(4);
    act.s.title = QString::fromUtf8("澄朗科技集团二〇二五年度员工答谢年会暨新春联欢晚会幸运大抽奖");
    act.s.subTitle = QString::fromUtf8("感谢每一位同事一年来的辛勤付出与默默奉献，祝大家新春快乐");
    open(1024, 768);

    const int configuredTitle = specPixels(act.lblTitle);
    EXPECT_LE(w->lbltitle->width(), 1024 - 40);
    EXPECT_LT(w->lbltitle->font().pixelSize(), configuredTitle);
    EXPECT_GE(w->lbltitle->font().pixelSize(), run::kMinReadablePixels);
    EXPECT_LE(w->lblSubtitle->x() + w->lblSubtitle->width(), 1024 - 20);
    EXPECT_LE(w->lblClassName->width(), w->pnlClass->width());

    // A screen of two long names, one per row: shrunk until the widest fits the panel.
    const int configuredScreen = specPixels(act.classes[0].rec.ClassFont);
    w->showScreenText(longName + "\n\r" + longName + "\n\r");
    run::RaisedLabel *shown = w->shownScreenLabel();
    EXPECT_LE(shown->width(), w->pnlClass->width());
    EXPECT_LT(shown->font().pixelSize(), configuredScreen);
    EXPECT_GE(shown->font().pixelSize(), run::kMinReadablePixels);
    EXPECT_GE(shown->y(), 0);
    EXPECT_LE(shown->y() + shown->height(), w->pnlClass->height());
    const int shrunk = shown->font().pixelSize();

    // Short names later in the class keep the size: the roll does not jump between sizes.
    w->showScreenText("p1\n\rp2\n\r");
    EXPECT_EQ(w->shownScreenLabel()->font().pixelSize(), shrunk);

    // Far too many: never below a readable size, even if the screen is then cut.
    QString many;
    for (int i = 0; i < 4; ++i)
        many += longName + "    " + longName + "    " + longName + "\n\r";
    w->showScreenText(many);
    EXPECT_EQ(w->shownScreenLabel()->font().pixelSize(), run::kMinReadablePixels);
    w->close();

    // Short texts keep the sizes the settings give.
    act.s.title = QString::fromUtf8("年会抽奖");
    act.classes[0].text = QString::fromUtf8("一等奖");
    open(1024, 768);
    EXPECT_EQ(w->lbltitle->font().pixelSize(), configuredTitle);
    w->showScreenText("p1\n\rp2\n\r");
    EXPECT_EQ(w->shownScreenLabel()->font().pixelSize(), configuredScreen);
}

// ---- voiding from the winners list ---------------------------------------------------------------

TEST_F(RunWindow, TheWinnersListVoidsAWinnerAndTheNextPressRedrawsOne)
{
    setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}});
    writeEntrants(6);
    open();
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    ASSERT_EQ(w->winnerLines().size(), 3); // 二等奖 and its two winners
    const QString voided = w->winnerLines()[1];
    // The middle of a line of the list, as the operator right-clicks it.
    const auto lineAt = [this](int line) {
        const int shown = int(w->winnerLines().size());
        return QPoint(5, w->lblBingo->y() + w->lblBingo->height() * (2 * line + 1) / (2 * shown));
    };
    EXPECT_EQ(w->winnerLineAt(lineAt(1)), 1);
    EXPECT_EQ(std::unique_ptr<QMenu>(w->winnersMenu(lineAt(0))), nullptr); // a class name: no menu

    std::unique_ptr<QMenu> menu(w->winnersMenu(lineAt(1)));
    ASSERT_NE(menu, nullptr);
    QAction *act_ = menu->findChild<QAction *>("actVoid");
    ASSERT_NE(act_, nullptr);
    EXPECT_EQ(act_->text(), "作废重抽");
    Dialogs::queueAnswer(QMessageBox::Yes);
    act_->trigger();
    ASSERT_FALSE(Dialogs::shown().isEmpty());
    EXPECT_EQ(Dialogs::shown().first().caption, "确认");
    EXPECT_EQ(w->winnerLines()[1], voided + "（作废）");
    // Struck through on the screen, so the mark shows also where a narrow list cuts it off.
    EXPECT_EQ(w->lblBingo->textFormat(), Qt::RichText);
    EXPECT_TRUE(w->lblBingo->text().contains("<s>" + voided + "（作废）</s>")) << w->lblBingo->text().toStdString();
    EXPECT_EQ(w->lblCurbingonum->text(), "1");
    EXPECT_EQ(mainStates.last(), begun("二等奖", 1));
    EXPECT_EQ(std::unique_ptr<QMenu>(w->winnersMenu(lineAt(1))), nullptr); // voided already

    // The next press draws one replacement in 二等奖, the one after begins 一等奖.
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    EXPECT_EQ(scalar("select count(*) as n from w_rundetail where classid=1"), 3);
    EXPECT_EQ(w->winnerLines().size(), 4);
    key(Qt::Key_Space);
    EXPECT_EQ(w->lblClassName->text(), "一等奖");
}
