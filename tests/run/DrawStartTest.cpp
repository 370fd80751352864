// Starting a draw from the main window: the checks before the run window, and what the main
// window shows when the run window has closed.
#include "EngineRig.h"

#include "config/DrawStart.h"
#include "config/OptionsPanel.h"
#include "config/Rehearsal.h"
#include "config/RunConsole.h"
#include "config/RunScreenChoice.h"
#include "config/TfrmWin.h"
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "run/TfrmRun.h"
#include "store/Runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using enginetest::ManualClock;
using enginetest::ScriptedRandom;

namespace
{

TEST(DrawStartLines, CountsEveryLineButNotABreakAtTheEnd)
{
    testutil::TempProgramFolder folder(false);
    const struct {
        QByteArray bytes;
        qint64 lines;
    } cases[] = {
        {"", 0},         {"a", 1},           {"a\r\n", 1}, {"a\r\nb", 2}, {"a\n\nb\n", 3}, // the blank line counts
        {"a\rb\r", 2},                                                                     // a lone CR ends a line
        {"\r\n\r\n", 2},                                                                   // two blank lines
        {"a\r\n\r", 2},  {"  \r\nx\n\r", 3},                                               // LF CR is two breaks
        {"\xEF\xBB\xBF", 0}, // a byte-order mark alone: an empty list
        // UTF-16: 上 (U+4E0A) and 不 (U+4E0D) hold the bytes 0A and 0D, which are no line breaks.
        {QByteArray("\xFF\xFE\x0A\x4E\r\0\n\0\x0D\x4E", 10), 2},
        {QByteArray("\xFE\xFF\x4E\x0A\0\r\x4E\x0D\0\r", 10), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        ASSERT_TRUE(testutil::writeFile(folder.file("l.txt"), c.bytes));
        EXPECT_EQ(drawstart::countLines(folder.file("l.txt")), c.lines);
        // The list loaded for the draw counts the same, without touching the file.
        entrants::EntrantList list;
        ASSERT_EQ(list.loadKeepingFile(folder.file("l.txt")), entrants::EntrantList::Load::Loaded);
        EXPECT_EQ(list.fileLines(), c.lines);
        EXPECT_EQ(testutil::readFile(folder.file("l.txt")), c.bytes);
    }
    EXPECT_EQ(drawstart::countLines(folder.file("missing.txt")), 0);

    // A CR LF split between two reads of a big file is still one break.
    QByteArray big((1 << 20) - 1, 'x');
    big += "\r\ny";
    ASSERT_TRUE(testutil::writeFile(folder.file("big.txt"), big));
    int blocks = 0;
    EXPECT_EQ(drawstart::countLines(folder.file("big.txt"), [&] { ++blocks; }), 2);
    EXPECT_EQ(blocks, 2);
}

class DrawStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::setScripted(true);
        st = std::make_unique<testutil::TempStore>();
        // Activity 1 of the pristine database: 一等奖 1, 二等奖 3, 三等奖 10 winners.
        w = std::make_unique<TfrmWin>();
        ASSERT_TRUE(w->created());
        run = new TfrmRun(w->activity, w->qry, w.get());
        run->setClockAndRandom(&clock, &rng);
        w->frmRun = run;
        Dialogs::setModalHandler([this](QDialog *d) {
            shownRun = d == run;
            if (drive)
                drive();
            return 0;
        });
    }
    void TearDown() override
    {
        w.reset();
        st.reset();
        Dialogs::setScripted(false);
    }

    void setList(const QByteArray &bytes)
    {
        const QString path = st->folder.file("list.txt");
        ASSERT_TRUE(testutil::writeFile(path, bytes));
        w->options().edtPersonList->setText(path);
    }
    void setTotals(const std::vector<int> &totals)
    {
        for (size_t i = 0; i < totals.size(); ++i)
            w->activity.classes[qsizetype(i)].rec.TotalNum = totals[i];
    }
    QStringList refusals()
    {
        QStringList out;
        for (const Dialogs::Shown &s : Dialogs::shown()) {
            if (s.kind == "message" && s.caption == "错误") {
                EXPECT_EQ(s.icon, Dialogs::Icon::Error);
                out << s.text;
            }
        }
        return out;
    }
    // Inside the modal showing: the window comes up and its opening runs.
    void openRun()
    {
        run->show();
        QCoreApplication::processEvents();
    }
    void key(int k)
    {
        clock.t += 1100;
        QTest::keyClick(run, Qt::Key(k));
    }
    QString dbText(const QString &sql)
    {
        store::Query q(&st->db);
        q.setSql(sql);
        EXPECT_TRUE(q.open());
        return q.eof() ? QString() : q.fieldText("v");
    }

    std::unique_ptr<testutil::TempStore> st;
    std::unique_ptr<TfrmWin> w;
    TfrmRun *run = nullptr;
    ManualClock clock;
    ScriptedRandom rng;
    bool shownRun = false;
    std::function<void()> drive;
};

TEST_F(DrawStart, ChecksBeforeTheRunWindow)
{
    const QString tooFew = "没有抽奖名单，请先设置抽奖名单！";
    const QString tooMany = "奖项总数大于抽奖名单内的总人数，请重新设定！";
    const struct {
        const char *what;
        QByteArray list; // "-" for no list file
        std::vector<int> totals;
        int rebingo;
        QString refusal; // empty: the run window is shown
    } cases[] = {
        {"no list", "-", {1, 1, 1}, 0, "没有设置抽奖号码"},
        {"one line", "a\r\n", {0, 0, 0}, 0, tooFew},
        {"two lines, two winners", "a\r\nb\r\n", {0, 1, 1}, 0, {}},
        {"blank lines count", "a\r\n\r\n", {0, 1, 1}, 0, {}},
        {"5 lines, 6 winners", "1\r\n2\r\n3\r\n4\r\n5", {1, 2, 3}, 0, tooMany},
        {"5 lines, 6 winners, repeats allowed", "1\r\n2\r\n3\r\n4\r\n5", {1, 2, 3}, 1, {}},
        {"all totals 0", "1\r\n2\r\n", {0, 0, 0}, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs::clearShown();
        shownRun = false;
        if (c.list == "-")
            w->options().edtPersonList->setText(QString());
        else
            setList(c.list);
        setTotals(c.totals);
        w->options().cbRebingo->setCurrentIndex(c.rebingo);
        w->btnStartClick();
        EXPECT_EQ(refusals(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        EXPECT_EQ(shownRun, c.refusal.isEmpty());
    }

    // A list path naming no file, and no class at all.
    Dialogs::clearShown();
    w->options().edtPersonList->setText(st->folder.file("gone.txt"));
    w->btnStartClick();
    EXPECT_EQ(refusals(), QStringList{"没有设置抽奖号码"});
    Dialogs::clearShown();
    w->activity.classes.clear();
    w->btnStartClick();
    EXPECT_EQ(refusals(), QStringList{"没有设置任何奖项，请先添加奖项"});

    // A class whose rule admits fewer than it needs is refused with its numbers, and no run is
    // made for it; a rule that cannot be used (a column the list lacks) is refused with why.
    setList("a\r\nb\r\nc\r\n");
    w->activity.classes = enginetest::classNodes({{"一等奖", 2, 1}, {"二等奖", 1, 1}});
    w->activity.classes[0].rec.Scope =
        entrants::EligibilityRule{entrants::EligibilityRule::Kind::ColumnIn, "第1列", {"a"}, {}}.stored();
    Dialogs::clearShown();
    shownRun = false;
    const QString runsBefore = dbText("select count(*) as v from w_run");
    w->btnStartClick();
    ASSERT_EQ(refusals().size(), 1);
    EXPECT_TRUE(refusals()[0].startsWith("一等奖只有 1 人可抽，需要 2 人")) << refusals()[0].toStdString();
    EXPECT_FALSE(shownRun);
    EXPECT_EQ(dbText("select count(*) as v from w_run"), runsBefore) << "no run is made for a refused start";

    w->activity.classes[0].rec.Scope =
        entrants::EligibilityRule{entrants::EligibilityRule::Kind::ColumnIn, "部门", {"销售部"}, {}}.stored();
    Dialogs::clearShown();
    w->btnStartClick();
    ASSERT_EQ(refusals().size(), 1);
    EXPECT_TRUE(refusals()[0].startsWith("奖项“一等奖”的抽奖范围“部门 是 销售部”无法使用：名单中没有“部门”这一列"))
        << refusals()[0].toStdString();
    EXPECT_FALSE(shownRun);
}

TEST_F(DrawStart, ARefusedStartLeavesTheActivitySaved)
{
    setList("only\r\n");
    w->options().edtTitle->setText("按下开始时的标题");
    w->btnStartClick();
    EXPECT_FALSE(shownRun);
    EXPECT_EQ(dbText("select title as v from w_bingo where id=1"), "按下开始时的标题");
}

TEST_F(DrawStart, MainWindowShowsWhereTheRunStopped)
{
    setList("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\nm\r\nn\r\no\r\n");
    setTotals({1, 1, 2});
    w->activity.classes[2].rec.ScreenNum = 1;

    // Closed at once: nothing drawn, no run left.
    drive = [this] {
        openRun();
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    };
    w->btnStartClick();
    ASSERT_TRUE(shownRun);
    EXPECT_FALSE(run->isVisible());
    EXPECT_EQ(w->lblState->text(), "当前尚未开始抽奖");
    EXPECT_EQ(w->btnStart->text(), "开始当前抽奖");

    // One screen of the bottom class drawn: the run goes on, and the main window says so while
    // the run window is still up.
    QString stateDuringRun;
    drive = [&] {
        openRun();
        key(Qt::Key_Space);
        key(Qt::Key_Space);
        stateDuringRun = w->lblState->text();
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    };
    w->btnStartClick();
    EXPECT_EQ(stateDuringRun, "抽奖中...,当前奖项:\"三等奖\",已抽出1人");
    EXPECT_EQ(w->lblState->text(), "抽奖中...,当前奖项:\"三等奖\",已抽出1人");
    EXPECT_EQ(w->btnStart->text(), "继续当前抽奖");
    EXPECT_EQ(w->activity.CurClass, 2);
    EXPECT_EQ(w->activity.CurBingoNum, 1);

    // Resumed and drawn to the end: the main window offers a new run.
    drive = [&] {
        openRun();
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_Space);
            key(Qt::Key_Space);
        }
        key(Qt::Key_Space); // ends the run
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    };
    w->btnStartClick();
    EXPECT_EQ(w->lblState->text(), "抽奖结束，可开始新一轮抽奖");
    EXPECT_EQ(w->btnStart->text(), "开始当前抽奖");
    EXPECT_EQ(w->activity.CurClass, -1);
    EXPECT_EQ(dbText("select count(*) as v from w_rundetail"), "4");
}

// Everything the operator has to know is said on the main window before the run window opens;
// the audience sees no box at all, only the opening caption.
TEST_F(DrawStart, ChecksSpeakOnTheMainWindowAndTheProjectorShowsOnlyTheDraw)
{
    setList("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\nm\r\nn\r\no\r\n");
    setTotals({1, 1, 2});
    w->activity.classes[2].rec.ScreenNum = 1;
    ASSERT_TRUE(testutil::writeFile(st->folder.file("bingo1.txt"), "[三等奖]\r\nnobody\r\n"));
    w->options().edtBkImg->setText(st->folder.file("gone.jpg"));

    qsizetype beforeRun = -1;
    drive = [&] {
        beforeRun = Dialogs::shown().size();
        openRun();
        key(Qt::Key_Space);
        key(Qt::Key_Space);
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    };
    Dialogs::clearShown();
    w->btnStartClick();
    ASSERT_TRUE(shownRun);
    const QList<Dialogs::Shown> all = Dialogs::shown();
    QStringList onMain, onRun;
    for (qsizetype k = 0; k < all.size(); ++k) {
        if (all[k].kind == "message")
            (k < beforeRun ? onMain : onRun) << all[k].text;
    }
    EXPECT_TRUE(onRun.isEmpty()) << onRun.join('|').toStdString(); // not even the opening hint: a caption
    ASSERT_GE(onMain.size(), 2);
    EXPECT_TRUE(onMain[0].startsWith("bingo内的\"nobody\"")) << onMain[0].toStdString();
    EXPECT_TRUE(onMain.last().contains("gone.jpg"));

    // The list changes before the run goes on: the report comes on the main window too.
    setList("latecomer\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\nm\r\nn\r\no\r\n");
    QFile::remove(st->folder.file("bingo1.txt"));
    drive = [&] {
        beforeRun = Dialogs::shown().size();
        openRun();
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    };
    Dialogs::clearShown();
    w->btnStartClick();
    onMain.clear();
    onRun.clear();
    const QList<Dialogs::Shown> again = Dialogs::shown();
    for (qsizetype k = 0; k < again.size(); ++k) {
        if (again[k].kind == "message")
            (k < beforeRun ? onMain : onRun) << again[k].text;
    }
    EXPECT_TRUE(onRun.isEmpty());
    ASSERT_FALSE(onMain.isEmpty());
    EXPECT_TRUE(onMain[0].contains("位置已变：1人")) << onMain[0].toStdString();
}

TEST_F(DrawStart, RehearsalPlaysTheDrawButWritesNothing)
{
    setList("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
    setTotals({1, 1, 2});
    w->activity.classes[2].rec.ScreenNum = 1;
    w->saveCurrentActivity();
    const QString db = st->folder.file("win.mdb");
    // The database is the file and its write-ahead log; a write lands in either.
    const auto bytes = [&] { return testutil::readFile(db) + "|" + testutil::readFile(db + "-wal"); };
    const QByteArray before = bytes();
    const QString stateBefore = w->lblState->text();

    w->options().cbRehearsal->setChecked(true);
    EXPECT_EQ(w->btnStart->text(), "开始演练");
    TfrmRun *shown = nullptr;
    QString band;
    QStringList winners;
    QStringList audienceTexts;
    QString commitmentLine;
    Dialogs::clearShown();
    Dialogs::setModalHandler([&](QDialog *d) {
        shown = qobject_cast<TfrmRun *>(d);
        if (!shown)
            return 0;
        shown->setClockAndRandom(&clock, &rng);
        shown->show();
        QCoreApplication::processEvents();
        for (int i = 0; i < 4; ++i) { // two screens: 三等奖 complete
            clock.t += 1100;
            QTest::keyClick(shown, Qt::Key_Space);
        }
        band = w->lblState->text();
        winners = shown->winnerLines();
        for (const QLabel *l : shown->findChildren<QLabel *>()) {
            if (l != shown->lblCommitment && l != shown->lblRecordHead)
                audienceTexts << l->text();
        }
        commitmentLine = shown->lblCommitment->text() + "|" + shown->lblRecordHead->text();
        for (int i = 0; i < 2; ++i) {
            clock.t += 1100;
            QTest::keyClick(shown, Qt::Key_Escape);
        }
        return 0;
    });
    w->btnStartClick();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, run); // a window of its own, not the real one
    EXPECT_EQ(band, "演练（不记录结果）：抽奖中...,当前奖项:\"三等奖\",已抽出2人");
    EXPECT_EQ(winners.size(), 3); // the class name and its two winners
    // The audience sees a real-looking draw, but its commitment is marked as a rehearsal's.
    EXPECT_FALSE(audienceTexts.join('|').contains("演练"));
    // Where the commitment and the head would stand, the rehearsal says what it is.
    EXPECT_EQ(commitmentLine, "演练|演练");
    EXPECT_EQ(Dialogs::shown().last().text, rehearsal::kNothingRecorded);

    // Nothing of it was written, and closing forgot it.
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(w->lblState->text(), stateBefore);
    EXPECT_EQ(w->activity.CurClass, -1);
    EXPECT_EQ(w->activity.CurBingoNum, 0);
    ASSERT_FALSE(Dialogs::shown().isEmpty());
    EXPECT_EQ(Dialogs::shown().last().text, rehearsal::kNothingRecorded);

    // The real draw afterwards starts from the beginning and is recorded.
    w->options().cbRehearsal->setChecked(false);
    EXPECT_EQ(w->btnStart->text(), "开始当前抽奖");
    Dialogs::setModalHandler([this](QDialog *d) {
        shownRun = d == run;
        openRun();
        key(Qt::Key_Space);
        key(Qt::Key_Space);
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        return 0;
    });
    w->btnStartClick();
    EXPECT_TRUE(shownRun);
    EXPECT_EQ(dbText("select count(*) as v from w_rundetail"), "1");
    EXPECT_EQ(w->lblState->text(), "抽奖中...,当前奖项:\"三等奖\",已抽出1人");
}

// A rehearsal in the middle of the evening: it knows nothing of the real run (seed, public value,
// drawn set), so it cannot show who wins next.
TEST_F(DrawStart, RehearsalDuringARunIsBlind)
{
    QByteArray list;
    for (int i = 0; i < 300; ++i)
        list += "p" + QByteArray::number(i) + "\r\n";
    setList(list);
    setTotals({1, 1, 30});
    w->activity.classes[2].rec.ScreenNum = 5;
    // The real run: commitment shown, value typed and sealed, one stop drawn.
    QString realCommitment;
    Dialogs::setModalHandler([&](QDialog *d) {
        shownRun = d == run;
        openRun();
        for (int k : {Qt::Key_5, Qt::Key_1, Qt::Key_5, Qt::Key_0})
            QTest::keyClick(run, Qt::Key(k));
        key(Qt::Key_Space);
        key(Qt::Key_Space);
        realCommitment = run->engine().commitment();
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        return 0;
    });
    w->btnStartClick();
    ASSERT_TRUE(shownRun);
    ASSERT_FALSE(realCommitment.isEmpty());

    w->options().cbRehearsal->setChecked(true);
    QString rehearsalCommitment, anchors;
    qint64 drawnAtOpening = -1;
    std::vector<qint64> rehearsed;
    Dialogs::setModalHandler([&](QDialog *d) {
        auto *r = qobject_cast<TfrmRun *>(d);
        if (!r)
            return 0;
        r->setClockAndRandom(&clock, &rng);
        r->show();
        QCoreApplication::processEvents();
        rehearsalCommitment = r->engine().commitment();
        drawnAtOpening = r->engine().drawnCount();
        anchors = r->lblCommitment->text();
        for (int i = 0; i < 2; ++i) {
            clock.t += 1100;
            QTest::keyClick(r, Qt::Key_Space);
        }
        rehearsed = r->engine().screenPicks();
        for (int i = 0; i < 2; ++i) {
            clock.t += 1100;
            QTest::keyClick(r, Qt::Key_Escape);
        }
        return 0;
    });
    w->btnStartClick();
    EXPECT_NE(rehearsalCommitment, realCommitment);
    EXPECT_EQ(drawnAtOpening, 0);
    EXPECT_EQ(anchors, "演练");
    ASSERT_EQ(rehearsed.size(), 5u);

    // The real run's next stop: its own winners, which the rehearsal did not show.
    w->options().cbRehearsal->setChecked(false);
    std::vector<qint64> real;
    Dialogs::setModalHandler([&](QDialog *d) {
        shownRun = d == run;
        openRun();
        EXPECT_EQ(run->engine().commitment(), realCommitment);
        key(Qt::Key_Space);
        key(Qt::Key_Space);
        real = run->engine().screenPicks();
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        return 0;
    });
    w->btnStartClick();
    ASSERT_EQ(real.size(), 5u);
    EXPECT_NE(real, rehearsed);
    EXPECT_EQ(dbText("select count(*) as v from w_rundetail"), "10");
}

// With a projector the operator runs the evening from the main window's console; with one screen
// nothing of it shows. ctest runs this also as run_window_two_screens.
TEST_F(DrawStart, ConsoleRunsTheDrawFromTheOperatorsScreen)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const bool two = screens.size() >= 2;
    if (two) {
        ASSERT_TRUE(testutil::writeFile(st->folder.file("win.ini"), "[clwin]\r\nRunScreen=2\r\n"));
    }
    setList("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\n");
    setTotals({1, 2, 6});
    w->activity.classes[2].rec.ScreenNum = 2;
    w->activity.classes[2].rec.Scope =
        entrants::EligibilityRule{entrants::EligibilityRule::Kind::ColumnNotIn, "第1列", {"a"}, {}}.stored();
    w->show();
    QCoreApplication::processEvents();

    RunConsole *console = nullptr;
    // A key as the main window receives it: to whatever has its focus there.
    const auto mainKey = [&](Qt::Key k) {
        clock.t += 1100;
        QWidget *to = w->focusWidget() ? w->focusWidget() : w.get();
        QTest::keyClick(to, k);
        QCoreApplication::processEvents();
    };
    drive = [&] {
        openRun();
        console = w->findChild<RunConsole *>("frmConsole");
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(console->accessibleName(), "抽奖控制台");
        // The hall reads the class's rule under its name.
        EXPECT_EQ(run->lblRule->text(), "抽奖范围：第1列 不是 a");
        EXPECT_TRUE(run->lblRule->isVisible());
        if (!two) {
            // One screen: the run window covers it, the console stays out of sight.
            EXPECT_FALSE(console->isVisible());
            key(Qt::Key_Escape);
            EXPECT_TRUE(run->lblNotice->isVisible());
            key(Qt::Key_Escape);
            return;
        }
        EXPECT_EQ(run->screen(), screens[1]);
        ASSERT_TRUE(console->isVisible());
        // The console reads the opened draw as soon as events run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !console->lblClass->text().isEmpty(); }, 2000));
        EXPECT_EQ(w->focusWidget(), console);
        EXPECT_FALSE(w->centralWidget()->isEnabled()); // the settings stay put while the draw runs
        EXPECT_EQ(console->lblClass->text(), "三等奖 0 / 6");
        EXPECT_EQ(console->lblPerStop->text(), "每次抽出 2 人");
        EXPECT_EQ(console->lblRule->text(), "本奖项可抽 9 / 10 人：第1列 不是 a");
        EXPECT_EQ(console->lblNext->text(), "下一次按键：开始");
        EXPECT_EQ(console->lblCommitment->text(), run->engine().commitment());
        EXPECT_FALSE(console->lblRehearsal->isVisible());
        EXPECT_EQ(console->lblPublicValue->text(), "—");

        // The hall's public value, typed on the laptop, shows on both screens.
        mainKey(Qt::Key_4);
        mainKey(Qt::Key_2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->lblPublicValue->text() == "42"; }, 2000))
            << console->lblPublicValue->text().toStdString();
        EXPECT_TRUE(run->lblPublicValue->text().endsWith("42")) << run->lblPublicValue->text().toStdString();

        // Page Down on the main window drives the draw.
        mainKey(Qt::Key_PageDown);
        EXPECT_EQ(run->engine().state(), run::DrawEngine::State::Rolling);
        EXPECT_EQ(console->lblNext->text(), "下一次按键：停止");
        mainKey(Qt::Key_Space);
        EXPECT_EQ(run->engine().state(), run::DrawEngine::State::Idle);
        EXPECT_EQ(console->lblClass->text(), "三等奖 2 / 6");
        // The record head the projector shows after the stop, whole on the console.
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->lblRecordHead->text() == run->engine().recordHead(); }, 2000));
        EXPECT_EQ(console->lblRecordHead->text().size(), 64);
        EXPECT_TRUE(run->lblRecordHead->text().endsWith(console->lblRecordHead->text().left(16)))
            << run->lblRecordHead->text().toStdString();
        QList<QPushButton *> voids = console->pnlLastStop->findChildren<QPushButton *>("btnVoid");
        ASSERT_EQ(voids.size(), 2);
        EXPECT_EQ(voids[0]->text(), "作废重抽");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !console->imgProjector->pixmap().isNull(); }, 5000));

        // The void asks the run window's question, on the operator's screen.
        Dialogs::clearShown();
        Dialogs::queueAnswer(QMessageBox::Yes);
        voids[0]->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(Dialogs::shown().size(), 1);
        EXPECT_EQ(Dialogs::shown()[0].caption, "确认");
        EXPECT_EQ(console->lblClass->text(), "三等奖 1 / 6");
        voids = console->pnlLastStop->findChildren<QPushButton *>("btnVoid");
        ASSERT_EQ(voids.size(), 2);
        EXPECT_FALSE(voids[0]->isEnabled());

        // Esc and the blank key from the laptop: told on the console, nothing on the projector.
        mainKey(Qt::Key_Escape);
        EXPECT_TRUE(run->isVisible());
        EXPECT_FALSE(run->lblNotice->isVisible());
        ASSERT_GT(console->lstNotices->count(), 0);
        EXPECT_TRUE(console->lstNotices->item(console->lstNotices->count() - 1)->text().endsWith("再按一次 Esc 退出"));
        mainKey(Qt::Key_B);
        EXPECT_TRUE(run->pnlBlank->isVisible());
        mainKey(Qt::Key_B);
        EXPECT_FALSE(run->pnlBlank->isVisible());

        // The settings can be looked at, not changed, and the console comes back.
        console->btnSettings->click();
        EXPECT_FALSE(console->isVisible());
        EXPECT_TRUE(console->btnBack->isVisible());
        EXPECT_FALSE(w->options().edtTitle->isEnabled());
        console->btnBack->click();
        EXPECT_TRUE(console->isVisible());
        EXPECT_FALSE(console->btnBack->isVisible());

        // The projector unplugged and back, mid-roll: the draw goes away and comes back.
        mainKey(Qt::Key_PageDown);
        emit qGuiApp->screenRemoved(screens[1]);
        QCoreApplication::processEvents();
        EXPECT_EQ(run->screen(), screens[0]);
        EXPECT_FALSE(console->isVisible());
        emit qGuiApp->screenAdded(screens[1]);
        QCoreApplication::processEvents();
        EXPECT_EQ(run->screen(), screens[1]);
        EXPECT_EQ(run->geometry(), screens[1]->geometry());
        EXPECT_TRUE(console->isVisible());
        EXPECT_EQ(run->engine().state(), run::DrawEngine::State::Rolling);
        mainKey(Qt::Key_PageDown);
        EXPECT_EQ(console->lblClass->text(), "三等奖 3 / 6");

        // A stop takes what is left of the class; a complete class draws no one more.
        const struct {
            const char *count;
            const char *perStop;
        } stops[] = {{"三等奖 5 / 6", "每次抽出 1 人"}, {"三等奖 6 / 6", ""}};
        for (const auto &s : stops) {
            mainKey(Qt::Key_PageDown);
            mainKey(Qt::Key_PageDown);
            EXPECT_EQ(console->lblClass->text(), QString::fromUtf8(s.count));
            EXPECT_EQ(console->lblPerStop->text(), QString::fromUtf8(s.perStop));
        }
        EXPECT_EQ(console->lblNext->text(), "下一次按键：进入下一奖项：二等奖");

        mainKey(Qt::Key_Escape);
        mainKey(Qt::Key_Escape);
        EXPECT_FALSE(run->isVisible());
    };
    w->btnStartClick();
    ASSERT_TRUE(shownRun);
    EXPECT_EQ(w->findChild<RunConsole *>("frmConsole"), nullptr); // gone with the run window
    EXPECT_TRUE(w->centralWidget()->isEnabled());
    if (two) {
        EXPECT_EQ(dbText("select count(*) as v from w_rundetail"), "7"); // the voided record stays
    }
}

// On a real X server with two outputs (tests/run/real-screens.sh): the draw on the projector
// DUMMY1, the console on the laptop DUMMY0, the main window's keys, and the projector unplugged
// and plugged in again in the middle of a roll.
TEST_F(DrawStart, RealScreensProjectorShowsOnlyTheDraw)
{
    const QString tool = qEnvironmentVariable("CLWIN_TWO_SCREENS");
    if (tool.isEmpty())
        GTEST_SKIP() << "run through tests/run/real-screens.sh";
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString shots = qEnvironmentVariable("CLWIN_SHOTS");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    // Both screens as the X server shows them.
    const auto picture = [&](const QString &name) {
        if (shots.isEmpty())
            return;
        for (QScreen *s : QGuiApplication::screens())
            s->grabWindow(0).save(shots + "/" + name + "-" + s->name() + ".png");
    };
    const auto screenNamed = [](const QString &name) -> QScreen * {
        for (QScreen *s : QGuiApplication::screens())
            if (s->name() == name)
                return s;
        return nullptr;
    };
    // Every window on the projector that is not the run window.
    const auto strangersOnProjector = [&] {
        QStringList out;
        for (QWidget *t : QApplication::topLevelWidgets()) {
            if (t->isVisible() && t != run && t->screen() && t->screen()->name() == "DUMMY1")
                out << t->objectName() + ":" + t->metaObject()->className();
        }
        return out;
    };
    ASSERT_NE(screenNamed("DUMMY0"), nullptr);
    ASSERT_NE(screenNamed("DUMMY1"), nullptr);
    ASSERT_TRUE(testutil::writeFile(st->folder.file("win.ini"), "[clwin]\r\nRunScreen=DUMMY1\r\n"));
    setList("张三 销售部\r\n李四 财务部\r\n王五 技术部\r\n赵六 市场部\r\n钱七 人事部\r\n孙八 行政部\r\n周九 采购部\r\n"
            "吴十 客服部\r\n郑一 法务部\r\n冯二 研发部\r\n");
    setTotals({1, 2, 6});
    w->activity.classes[0].rec.ScreenNum = 1;
    w->activity.classes[1].rec.ScreenNum = 2;
    w->activity.classes[2].rec.ScreenNum = 3;
    w->options().edtTitle->setText("二〇二五年度年会抽奖");
    w->move(screenNamed("DUMMY0")->geometry().topLeft() + QPoint(20, 20));
    w->show();

    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible() && w->screen()->name() == "DUMMY0"; }, 5000));

    QStringList strangers;
    drive = [&] {
        openRun();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->screen()->name() == "DUMMY1"; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->geometry() == screenNamed("DUMMY1")->geometry(); }, 5000));
        auto *console = w->findChild<RunConsole *>("frmConsole");
        ASSERT_NE(console, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->lblClass->text() == "三等奖 0 / 6"; }, 2000));
        QTest::qWait(300);
        picture("1-opening");

        // The operator works from the laptop: the main window has the keyboard, on the console.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->isActiveWindow(); }, 5000));
        EXPECT_EQ(QApplication::focusWidget(), console);
        const auto mainKey = [&](Qt::Key k) {
            clock.t += 1100;
            QWidget *to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr);
            ASSERT_EQ(to->window(), w.get());
            QTest::keyClick(to, k);
            QTest::qWait(50);
        };
        // The hall calls out a number; the operator types it on the laptop.
        for (Qt::Key k : {Qt::Key_2, Qt::Key_0, Qt::Key_2, Qt::Key_7, Qt::Key_Backspace, Qt::Key_6})
            mainKey(k);
        EXPECT_EQ(console->lblPublicValue->text(), "2026");
        EXPECT_TRUE(run->lblPublicValue->text().endsWith("2026")) << run->lblPublicValue->text().toStdString();
        QTest::qWait(300);
        picture("1-public-value");
        mainKey(Qt::Key_PageDown);
        EXPECT_EQ(run->engine().state(), run::DrawEngine::State::Rolling);
        QTest::qWait(300);
        picture("2-rolling");
        strangers << strangersOnProjector();
        mainKey(Qt::Key_PageDown);
        EXPECT_EQ(console->lblClass->text(), "三等奖 3 / 6");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return console->pnlLastStop->findChildren<QPushButton *>("btnVoid").size() == 3; }, 5000));
        mainKey(Qt::Key_Escape); // told on the console, the projector keeps the winners
        QTest::qWait(3500);      // the console's picture of the projector catches up
        picture("3-winners");
        strangers << strangersOnProjector();

        // The projector goes away mid-roll and comes back.
        mainKey(Qt::Key_PageDown);
        ASSERT_EQ(QProcess::execute(tool, {"unplug", display}), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->screen()->name() == "DUMMY0"; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->geometry() == screenNamed("DUMMY0")->geometry(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !console->isVisible(); }, 5000));
        EXPECT_EQ(run->engine().state(), run::DrawEngine::State::Rolling);
        QTest::qWait(300);
        picture("4-unplugged");
        ASSERT_EQ(QProcess::execute(tool, {"plug", display, "1024x768"}), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screenNamed("DUMMY1") && run->screen()->name() == "DUMMY1"; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->geometry() == screenNamed("DUMMY1")->geometry(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->isVisible(); }, 5000));
        EXPECT_EQ(run->engine().state(), run::DrawEngine::State::Rolling);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->isActiveWindow(); }, 5000));
        mainKey(Qt::Key_PageDown);
        EXPECT_EQ(console->lblClass->text(), "三等奖 6 / 6");

        // The rest of the evening by the clicker's keys, then a black screen for a speech.
        for (int i = 0; i < 4; ++i)
            mainKey(Qt::Key_PageDown);
        EXPECT_EQ(console->lblNext->text(), "下一次按键：结束抽奖");
        QTest::qWait(3500);
        picture("5-console");
        mainKey(Qt::Key_Period);
        EXPECT_TRUE(run->pnlBlank->isVisible());
        QTest::qWait(300);
        picture("6-black");
        mainKey(Qt::Key_Period);
        strangers << strangersOnProjector();
        mainKey(Qt::Key_Escape);
        mainKey(Qt::Key_Escape);
        EXPECT_FALSE(run->isVisible());
    };
    w->btnStartClick();
    ASSERT_TRUE(shownRun);
    EXPECT_TRUE(strangers.isEmpty()) << strangers.join(", ").toStdString();
    EXPECT_EQ(dbText("select count(*) as v from w_rundetail"), "9");
}

// The autosave never writes under a draw. A rehearsal saves nothing, so an edit made just before
// it is saved once it has ended; an edit that reaches the activity during a real draw likewise.
TEST_F(DrawStart, NoAutosaveWhileADrawRuns)
{
    setList("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
    setTotals({1, 1, 2});
    w->saveCurrentActivity();
    const QString title = "select title as v from w_bingo where id=1";
    const QString stored = dbText(title);
    QString during;
    std::function<void()> inDraw;
    Dialogs::setModalHandler([&](QDialog *d) {
        auto *shown = qobject_cast<TfrmRun *>(d);
        if (!shown)
            return 0;
        if (shown != run)
            shown->setClockAndRandom(&clock, &rng);
        shown->show();
        QCoreApplication::processEvents();
        if (inDraw)
            inDraw();
        QTest::qWait(TfrmWin::kAutosaveDelayMs + 600);
        during = dbText(title);
        clock.t += 1100;
        QTest::keyClick(shown, Qt::Key_Escape);
        return 0;
    });

    w->options().edtTitle->setText("演练前改的标题");
    w->options().cbRehearsal->setChecked(true);
    w->btnStartClick();
    EXPECT_EQ(during, stored);
    QTRY_COMPARE_WITH_TIMEOUT(dbText(title), QString("演练前改的标题"), 5000);

    w->options().cbRehearsal->setChecked(false);
    inDraw = [this] { w->options().edtTitle->setText("抽奖中改的标题"); };
    w->btnStartClick();
    EXPECT_EQ(during, "演练前改的标题");
    QTRY_COMPARE_WITH_TIMEOUT(dbText(title), QString("抽奖中改的标题"), 5000);
}

TEST_F(DrawStart, RepeatedLinesAreOfferedBeforeANewRun)
{
    const QString list = st->folder.file("list.txt");
    const QByteArray repeated = "a\r\nb\r\nA\r\nc\r\nb\r\n";
    const struct {
        QMessageBox::StandardButton answer;
        bool opens;
        QByteArray after;
    } cases[] = {
        {QMessageBox::Cancel, false, repeated},
        {QMessageBox::No, true, repeated},
        {QMessageBox::Yes, true, "a\r\nb\r\nc\r\n"},
    };
    // An opened run is closed at once, leaving no run: the next case starts a new one again.
    drive = [this] {
        openRun();
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        setList(repeated);
        setTotals({0, 1, 1});
        Dialogs::clearShown();
        shownRun = false;
        Dialogs::queueAnswer(c.answer);
        w->btnStartClick();
        const QList<Dialogs::Shown> shown = Dialogs::shown();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first().caption, "确认") << shown.first().text.toStdString();
        EXPECT_TRUE(shown.first().text.contains("有2行与前面的行重复（2人被重复列出）")) << shown.first().text.toStdString();
        EXPECT_TRUE(shown.first().text.contains("重复列出的有：“a”、“b”。")) << shown.first().text.toStdString();
        EXPECT_EQ(shownRun, c.opens);
        EXPECT_EQ(testutil::readFile(list), c.after);
    }
    // The organiser's list as it was is kept beside it, and the operator told where.
    EXPECT_EQ(testutil::readFile(st->folder.file("list（原文件）.txt")), repeated);
    bool told = false;
    for (const Dialogs::Shown &s : Dialogs::shown())
        told = told || s.text.contains(QDir::toNativeSeparators(st->folder.file("list（原文件）.txt")));
    EXPECT_TRUE(told);

    // Without the repeats the list no longer covers the prizes: the usual refusal, no draw.
    setList("a\r\nA\r\nb\r\n");
    setTotals({1, 1, 1});
    Dialogs::clearShown();
    shownRun = false;
    Dialogs::queueAnswer(QMessageBox::Yes);
    w->btnStartClick();
    EXPECT_FALSE(shownRun);
    ASSERT_EQ(Dialogs::shown().size(), 3); // the question, where the original went, the refusal
    EXPECT_EQ(Dialogs::shown().last().text, "奖项总数大于抽奖名单内的总人数，请重新设定！");

    // A run in progress keeps its list as it is: nothing is asked.
    setList(repeated);
    setTotals({0, 1, 1});
    w->activity.CurClass = 2;
    w->activity.CurBingoNum = 1;
    Dialogs::clearShown();
    w->btnStartClick();
    for (const Dialogs::Shown &s : Dialogs::shown())
        EXPECT_NE(s.caption, "确认");
    EXPECT_EQ(testutil::readFile(list), repeated);
}

// The organiser's files are never lost: a spreadsheet given as the list is refused by the start
// and the rehearsal and left as it is; a list whose blank lines the start drops is kept as it was
// beside it; a rehearsal writes no file at all.
TEST_F(DrawStart, TheOrganisersFilesAreNeitherTakenForListsNorLost)
{
    const QString list = st->folder.file("list.txt");
    setTotals({0, 1, 1});
    drive = [this] {
        openRun();
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    };
    // An .xlsx is a zip: its first bytes, then binary data with NUL bytes.
    const QByteArray sheet = QByteArray("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00", 16) +
                             "[Content_Types].xml\r\n" + QByteArray(200, '\x01') + "\r\n\r\n" +
                             QByteArray("\x00\x9a\r\n\xff", 5);
    for (const bool rehearse : {false, true}) {
        SCOPED_TRACE(rehearse ? "rehearsal" : "start");
        setList(sheet);
        w->options().cbRehearsal->setChecked(rehearse);
        Dialogs::clearShown();
        shownRun = false;
        w->btnStartClick();
        EXPECT_FALSE(shownRun);
        ASSERT_EQ(refusals().size(), 1);
        EXPECT_TRUE(refusals()[0].contains("不是文本文件") && refusals()[0].contains("从表格导入"))
            << refusals()[0].toStdString();
        EXPECT_EQ(testutil::readFile(list), sheet);
    }

    // Blank lines: the rehearsal draws without them and leaves the file; the start drops them from
    // the file and keeps the original beside it.
    const QByteArray padded = "a\n\nb\n  \nc\n";
    setList(padded);
    w->options().cbRehearsal->setChecked(true);
    Dialogs::clearShown();
    bool rehearsed = false;
    Dialogs::setModalHandler([&](QDialog *d) {
        rehearsed = rehearsed || qobject_cast<TfrmRun *>(d);
        return 0;
    });
    w->btnStartClick();
    EXPECT_TRUE(rehearsed);
    EXPECT_EQ(testutil::readFile(list), padded);
    EXPECT_EQ(QDir(st->folder.path()).entryList({"list*"}), QStringList{"list.txt"});

    Dialogs::setModalHandler([this](QDialog *d) {
        shownRun = d == run;
        drive();
        return 0;
    });
    w->options().cbRehearsal->setChecked(false);
    Dialogs::clearShown();
    shownRun = false;
    w->btnStartClick();
    EXPECT_TRUE(shownRun);
    EXPECT_EQ(testutil::readFile(list), "a\r\nb\r\nc\r\n");
    const QString kept = st->folder.file("list（原文件）.txt");
    EXPECT_EQ(testutil::readFile(kept), padded);
    bool told = false;
    for (const Dialogs::Shown &m : Dialogs::shown())
        told = told || (m.text.contains("2个空行") && m.text.contains(QDir::toNativeSeparators(kept)));
    EXPECT_TRUE(told);
}

// The spare laptop: with a projector connected and win.ini naming no screen that is there (a new
// laptop, an imported activity), the start asks which screen is the projector instead of taking
// the laptop's. ctest runs this on one screen, on two offscreen ones and on a real X server.
TEST_F(DrawStart, ProjectorIsAskedForWhenNoScreenIsNamed)
{
    setList("a\r\nb\r\nc\r\n");
    setTotals({0, 1, 1});
    const QString ini = st->folder.file("win.ini");
    QScreen *shownOn = nullptr;
    drive = [&] {
        openRun();
        shownOn = run->screen();
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    };
    const auto questions = [] {
        QStringList out;
        for (const Dialogs::Shown &m : Dialogs::shown()) {
            if (m.kind == "choice")
                out << m.text;
        }
        return out;
    };
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *mainScreen = w->screen();
    if (screens.size() < 2) {
        w->btnStartClick();
        EXPECT_TRUE(shownRun);
        EXPECT_TRUE(questions().isEmpty());
        return;
    }
    // Nothing named: asked; cancelling opens no draw.
    shownRun = false;
    w->btnStartClick();
    EXPECT_FALSE(shownRun);
    ASSERT_EQ(questions().size(), 1);
    const QStringList answers = questions()[0].split('\r').mid(questions()[0].split('\r').size() - screens.size());
    int projector = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const bool own = screens[i] == mainScreen;
        EXPECT_TRUE(answers[i].startsWith(own ? "笔记本屏幕 " : "投影/外接屏幕 ")) << answers[i].toStdString();
        EXPECT_TRUE(answers[i].contains(
            QStringLiteral("%1×%2").arg(screens[i]->size().width()).arg(screens[i]->size().height())));
        if (!own && projector < 0)
            projector = i;
    }
    ASSERT_GE(projector, 0);

    // The projector picked: the draw fills it, and the answer is kept.
    Dialogs::clearShown();
    Dialogs::queueChoice(projector);
    w->btnStartClick();
    EXPECT_TRUE(shownRun);
    EXPECT_EQ(shownOn, screens[projector]);
    EXPECT_EQ(platform::IniFile(ini).readString("clwin", "RunScreen"), screens[projector]->name());
    EXPECT_EQ(w->options().pnlRunScreen->cbRunScreen->currentIndex(), projector + 1);
    Dialogs::clearShown();
    w->btnStartClick();
    EXPECT_TRUE(questions().isEmpty());

    // An activity brought from another laptop names its projector there: asked again.
    ASSERT_TRUE(platform::IniFile(ini).writeString("clwin", "RunScreen", "HDMI-9"));
    Dialogs::clearShown();
    Dialogs::queueChoice(projector);
    w->btnStartClick();
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(shownOn, screens[projector]);

    // The main window's screen chosen on purpose is not asked about.
    w->options().pnlRunScreen->cbRunScreen->setCurrentIndex(0);
    Dialogs::clearShown();
    w->btnStartClick();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(shownOn, mainScreen);
}

// The list is opened once from the press of the start button to the run window: the checks,
// the repeats, the digest and the draw all work on what was read. inotify counts the opens.
TEST_F(DrawStart, ANewRunOpensTheListOnce)
{
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += "p" + QByteArray::number(i) + "\r\n";
    setList(bytes);
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(st->folder.file("list.txt")).constData(), IN_OPEN), 0);
    drive = [this] {
        openRun();
        key(Qt::Key_Escape);
    };
    w->btnStartClick();
    EXPECT_TRUE(shownRun);
    int opens = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        for (char *p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
            opens += (reinterpret_cast<inotify_event *>(p)->mask & IN_OPEN) != 0;
    }
    close(fd);
    EXPECT_EQ(opens, 1);
}

} // namespace
