// Starting a draw from the main window: the checks before the run window, and what the main
// window shows when the run window has closed.
#include "EngineRig.h"

#include "config/DrawStart.h"
#include "config/Rehearsal.h"
#include "config/TfrmWin.h"
#include "platform/Dialogs.h"
#include "run/TfrmRun.h"
#include "store/Runner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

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
        w->edtPersonList->setText(path);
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
            w->edtPersonList->setText(QString());
        else
            setList(c.list);
        setTotals(c.totals);
        w->cbRebingo->setCurrentIndex(c.rebingo);
        w->btnStartClick();
        EXPECT_EQ(refusals(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        EXPECT_EQ(shownRun, c.refusal.isEmpty());
    }

    // A list path naming no file, and no class at all.
    Dialogs::clearShown();
    w->edtPersonList->setText(st->folder.file("gone.txt"));
    w->btnStartClick();
    EXPECT_EQ(refusals(), QStringList{"没有设置抽奖号码"});
    Dialogs::clearShown();
    w->activity.classes.clear();
    w->btnStartClick();
    EXPECT_EQ(refusals(), QStringList{"没有设置任何奖项，请先添加奖项"});
}

TEST_F(DrawStart, ARefusedStartLeavesTheActivitySaved)
{
    setList("only\r\n");
    w->edtTitle->setText("按下开始时的标题");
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
    };
    w->btnStartClick();
    EXPECT_EQ(w->lblState->text(), "抽奖结束，可开始新一轮抽奖");
    EXPECT_EQ(w->btnStart->text(), "开始当前抽奖");
    EXPECT_EQ(w->activity.CurClass, -1);
    EXPECT_EQ(dbText("select count(*) as v from w_rundetail"), "4");
}

// Everything the operator has to know is said on the main window before the run window opens;
// the audience sees the opening message only.
TEST_F(DrawStart, ChecksSpeakOnTheMainWindowAndTheProjectorShowsOnlyTheDraw)
{
    setList("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\nm\r\nn\r\no\r\n");
    setTotals({1, 1, 2});
    w->activity.classes[2].rec.ScreenNum = 1;
    ASSERT_TRUE(testutil::writeFile(st->folder.file("bingo1.txt"), "[三等奖]\r\nnobody\r\n"));
    w->edtBkImg->setText(st->folder.file("gone.jpg"));

    qsizetype beforeRun = -1;
    drive = [&] {
        beforeRun = Dialogs::shown().size();
        openRun();
        key(Qt::Key_Space);
        key(Qt::Key_Space);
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
    ASSERT_EQ(onRun, QStringList{run::DrawEngine::kOpeningHint});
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
    EXPECT_EQ(onRun, QStringList{run::DrawEngine::kOpeningHint});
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

    w->cbRehearsal->setChecked(true);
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
        clock.t += 1100;
        QTest::keyClick(shown, Qt::Key_Escape);
        return 0;
    });
    w->btnStartClick();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, run); // a window of its own, not the real one
    EXPECT_EQ(band, "演练（不记录结果）：抽奖中...,当前奖项:\"三等奖\",已抽出2人");
    EXPECT_EQ(winners.size(), 3); // the class name and its two winners
    // The audience sees a real-looking draw, but its commitment is marked as a rehearsal's.
    EXPECT_FALSE(audienceTexts.join('|').contains("演练"));
    EXPECT_TRUE(commitmentLine.startsWith("演练 承诺 ")) << commitmentLine.toStdString();
    EXPECT_TRUE(commitmentLine.contains("|演练 记录 ")) << commitmentLine.toStdString();
    EXPECT_EQ(Dialogs::shown().last().text, rehearsal::kNothingRecordedText);

    // Nothing of it was written, and closing forgot it.
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(w->lblState->text(), stateBefore);
    EXPECT_EQ(w->activity.CurClass, -1);
    EXPECT_EQ(w->activity.CurBingoNum, 0);

    // The real draw afterwards starts from the beginning and is recorded.
    w->cbRehearsal->setChecked(false);
    EXPECT_EQ(w->btnStart->text(), "开始当前抽奖");
    Dialogs::setModalHandler([this](QDialog *d) {
        shownRun = d == run;
        openRun();
        key(Qt::Key_Space);
        key(Qt::Key_Space);
        key(Qt::Key_Escape);
        return 0;
    });
    w->btnStartClick();
    EXPECT_TRUE(shownRun);
    EXPECT_EQ(dbText("select count(*) as v from w_rundetail"), "1");
    EXPECT_EQ(w->lblState->text(), "抽奖中...,当前奖项:\"三等奖\",已抽出1人");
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
        EXPECT_EQ(shownRun, c.opens);
        EXPECT_EQ(testutil::readFile(list), c.after);
    }

    // Without the repeats the list no longer covers the prizes: the usual refusal, no draw.
    setList("a\r\nA\r\nb\r\n");
    setTotals({1, 1, 1});
    Dialogs::clearShown();
    shownRun = false;
    Dialogs::queueAnswer(QMessageBox::Yes);
    w->btnStartClick();
    EXPECT_FALSE(shownRun);
    ASSERT_EQ(Dialogs::shown().size(), 2);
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

} // namespace
