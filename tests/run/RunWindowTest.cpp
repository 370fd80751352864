// The run window driven offscreen as an operator drives it: keys and the button, a whole draw
// with a hand-moved clock and a seeded random source, the anchors, and voids from the winners list.
#include "RunWindowFixture.h"

using namespace runwindowtest;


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

    // Enter stops: the records, then the win music and the animation over the window. The
    // animation covers the notice line: a notice's time stands still under it, and one given
    // meanwhile (a win music found missing) waits for its end too.
    media.clear();
    const auto animation = w->media.showWinningAnimation;
    w->media.showWinningAnimation = [&](QWidget *over, const QString &movie) {
        animation(over, movie);
        EXPECT_FALSE(w->tmrNotice->isActive());
        w->notifyOperator("提醒", run::RunView::Icon::Warning, "中奖音乐文件已不存在");
        EXPECT_FALSE(w->tmrNotice->isActive());
    };
    key(Qt::Key_Return);
    EXPECT_TRUE(w->lblNotice->isVisible());
    EXPECT_EQ(w->lblNotice->text(), "中奖音乐文件已不存在");
    EXPECT_TRUE(w->tmrNotice->isActive());
    EXPECT_GT(w->tmrNotice->remainingTime(), 4000);
    w->media.showWinningAnimation = animation;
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

// A winner's line in a room too narrow for it: the font gives way first; what still does not fit
// is cut at its end, never inside a leading ticket number, and a void mark stays whole.
TEST_F(RunWindow, WinnerLinesShrinkFirstAndAreCutOnlyAtTheirEnd)
{
    const QString mark = QString::fromUtf8("（作废）");
    QFont font = run::faceFont(QStringLiteral("幼圆"), 24, false);
    const run::TextWidth width = [&font](const QString &t, int px) {
        font.setPixelSize(px);
        return QFontMetricsF(font).horizontalAdvance(t);
    };
    struct Case {
        const char *what;
        QString line;
        int room;     // in pixels
        bool shrinks; // fits whole at a smaller size
    };
    const QString ticket = "1071000001 毛晨英";
    const Case cases[] = {
        {"number with a name, fits", ticket, 400, false},
        {"number with a name, a little too wide", ticket, int(width(ticket, 24)) - 20, true},
        {"number with a long name", "1004000002 钱琳宁 华东区域市场营销与客户服务中心", 200, false},
        {"number alone wider than the room", "100400000212345678901234", 120, false},
        {"a ticket with letters", "A-2024-000731 王伟", 90, false},
        {"name only, too wide", QString::fromUtf8("华东区域市场营销与客户服务中心高级经理张三丰"), 150, false},
        {"rare characters outside the basic plane", QString::fromUtf8("13800138000 𠮷野家𠀋𡈽𡌛𡑮𡢽"), 160, false},
        {"voided ticket", ticket + mark, 150, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const run::FittedLines fitted = run::fitLines({c.line}, 24, 16, c.room, width, mark);
        const QString shown = fitted.lines.value(0);
        const QString number = run::leadingNumber(c.line);
        if (width(c.line, 24) <= c.room) {
            EXPECT_EQ(fitted.pixels, 24);
            EXPECT_EQ(shown, c.line);
            continue;
        }
        EXPECT_LT(fitted.pixels, 24); // the font gave way first
        if (c.shrinks) {
            EXPECT_GE(fitted.pixels, 16);
            EXPECT_EQ(shown, c.line); // whole, only smaller
            continue;
        }
        // Cut at the end: what is shown is the start of the line, whole characters only.
        const bool voided = c.line.endsWith(mark);
        const QString body = voided ? c.line.chopped(mark.size()) : c.line;
        ASSERT_TRUE(shown.contains(QChar(0x2026)) || shown == c.line) << shown.toStdString();
        const QString start = shown.left(shown.indexOf(QChar(0x2026)));
        EXPECT_TRUE(body.startsWith(start)) << shown.toStdString();
        EXPECT_FALSE(start.isEmpty() || start.back().isHighSurrogate()) << shown.toStdString();
        if (voided) {
            EXPECT_TRUE(shown.endsWith(mark)) << shown.toStdString();
        }
        // The leading number whole, always.
        if (!number.isEmpty()) {
            EXPECT_TRUE(shown.startsWith(number)) << shown.toStdString();
        }
        // It fits, unless the number alone is wider than the room.
        if (number != body) {
            EXPECT_LE(width(shown, fitted.pixels), c.room) << shown.toStdString();
        }
    }
    EXPECT_EQ(run::leadingNumber("1071 毛晨英"), "1071");
    EXPECT_EQ(run::leadingNumber("A7 张三"), "A7");
    EXPECT_EQ(run::leadingNumber("张三 1071"), "");

    // On the window: the list panel's width bounds every shown line.
    setClasses({{"一等奖", 1, 1}});
    writeEntrants(3);
    act.s.listWidth = 120;
    open();
    const QString voided = QString::fromUtf8("1071000001 毛晨英 华东区域市场营销与客户服务中心（作废）");
    w->setWinnerList({"一等奖", voided, "p1"});
    w->strikeWinnerLines({1});
    EXPECT_TRUE(w->lblBingo->text().contains(QString::fromUtf8("（作废）</s>"))) << w->lblBingo->text().toStdString();
    EXPECT_TRUE(w->lblBingo->text().contains(QString::fromUtf8("<s>1071000001")));
    EXPECT_TRUE(w->lblBingo->text().contains(QChar(0x2026)));
    EXPECT_LE(w->lblBingo->width(), w->pnlList->width() + 4);
    EXPECT_LT(w->lblBingo->font().pixelSize(), 19); // 14 points is 19 pixels: smaller before it was cut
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

    // At the end, the final record, large, for the hall to photograph.
    key(Qt::Key_Space);
    ASSERT_EQ(act.CurClass, -1);
    EXPECT_EQ(w->lblRecordHead->text(), "请拍下最终记录 " + w->engine().recordHead().left(16));
    EXPECT_GE(w->lblRecordHead->font().pixelSize(), 40);
    EXPECT_LT(line->font().pixelSize(), 40);
    EXPECT_TRUE(w->rect().contains(w->lblRecordHead->geometry()));
    EXPECT_FALSE(w->lblRecordHead->geometry().intersects(line->geometry()));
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

// Killed during the top prize's animation, then "继续当前抽奖": the grand prize is back in the
// centre, nothing ends until a press, and the end looks as it does without a crash.
TEST_F(RunWindow, AfterACrashTheLastWinnersReturnAndTheEndLooksTheSame)
{
    setClasses({{"一等奖", 1, 1}, {"二等奖", 1, 1}});
    writeEntrants(6);
    open();
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Space); // both classes drawn, then the press that ends the run
    ASSERT_EQ(act.CurClass, -1);
    const QString endText = w->lblClassName->text();
    const int endPixels = w->lblClassName->font().pixelSize();
    ASSERT_GT(endPixels, 20);
    leave();

    open(); // a new run
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Space);
    const QString grandPrize = w->shownScreenLabel()->text();
    ASSERT_FALSE(grandPrize.isEmpty());
    wire(std::make_unique<TfrmRun>(act, store.qry)); // the process dies: no closing
    open();
    EXPECT_EQ(act.CurClass, 0);
    EXPECT_EQ(w->lblClassName->text(), "一等奖");
    EXPECT_EQ(w->shownScreenLabel()->text(), grandPrize);
    EXPECT_EQ(w->lblCurbingonum->text(), "1");
    key(Qt::Key_Space);
    EXPECT_EQ(act.CurClass, -1);
    EXPECT_EQ(w->lblClassName->text(), endText);
    EXPECT_EQ(w->lblClassName->font().pixelSize(), endPixels);
    EXPECT_EQ(w->shownScreenLabel()->text(), grandPrize);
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
