/*
 * Drives the Tfrmview results window through its widgets, using a RunsStore database that holds
 * three runs of activity 1. Dialogs are in scripted mode: modal runs, questions and file pickers
 * take their answers from queues, and each dialog shown is recorded in Dialogs::shown(). Each test
 * calls open(), which runs showRuns as the main window would. It then works the buttons, the run
 * combo box cb and the grid sg, and checks the database, the recorded dialogs and the files
 * written. The combo lists runs newest first, so index 0 is always the third run when no fourth
 * run exists.
 */
#include "ResultsFixture.h"
#include "activity/Activity.h"
#include "platform/Dialogs.h"
#include "results/Export.h"
#include "results/Tfrmview.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

using resultstest::RunsStore;

namespace
{

// first, second and third hold the w_run ids that addRun returns; tests compare them with combo
// item data and with row counts after deletes.
struct ViewerWindow : ::testing::Test {
    RunsStore s;
    Tfrmview w;
    int first = 0, second = 0, third = 0;

    void SetUp() override
    {
        // Scripted mode is on before any window action, so no dialog waits for a user; TearDown
        // turns it off again so the setting does not carry into later tests.
        Dialogs::setScripted(true);
        first = s.addRun(1, "2024-01-05 19:00:01");
        s.addWinners(first, {{1, "二等奖", "张三"}, {0, "一等奖", "李四"}});
        second = s.addRun(1, "2024-01-06 20:30:00");
        s.addWinners(second, {{0, "一等奖", "王五"}});
        third = s.addRun(1, "2024-01-07 08:15:59");
        // The third run's winners are drawn in the order listed: A, then C, then B. The grid shows
        // the last drawn on top, so model row 0 is B under 二等奖 and A comes last under 三等奖.
        s.addWinners(third, {{2, "三等奖", "A"}, {1, "二等奖", "C"}, {1, "二等奖", "B"}});
    }
    void TearDown() override { Dialogs::setScripted(false); }

    // Opens the window as the main window does; the scripted modal run returns at once.
    void open(int activity = 1)
    {
        // The handler returns Accepted at once, so showRuns goes through its modal step without
        // blocking the test.
        Dialogs::setModalHandler([](QDialog *) { return int(QDialog::Accepted); });
        w.showRuns(nullptr, s.qry, activity);
    }
    // Rows here are grid rows: row 0 is the header, so grid row 1 is model row 0.
    QString cell(int col, int row) { return w.viewer().grid().cell(col, row); }
    // The kinds used in this file are "modal", "message" and "save"; the order of shown() is kept.
    static QList<Dialogs::Shown> shownOfKind(const QString &kind)
    {
        QList<Dialogs::Shown> out;
        for (const Dialogs::Shown &d : Dialogs::shown())
            if (d.kind == kind)
                out << d;
        return out;
    }
};

QString accessibleName(QObject *o)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(o);
    // Gives an empty name when Qt has no accessible interface for the object.
    return a ? a->text(QAccessible::Name) : QString();
}

} // namespace

// Checks the fixed layout, and that each button's accessible name is its caption, so screen
// readers read the same words.
TEST_F(ViewerWindow, LayoutNamesAndColumns)
{
    EXPECT_EQ(w.windowTitle(), "查看抽奖结果");
    EXPECT_EQ(w.size(), QSize(781, 538));
    const std::pair<const char *, const char *> buttons[] = {
        {"btnTxt", "导出为文本文件"}, {"btnXls", "导出为Excel文件"}, {"btnAudit", "导出审计记录"},
        {"btnReport", "导出报告"},    {"btnPrint", "打印"},           {"btnDel", "删除"},
        {"btnReturn", "返回"}};
    for (const auto &[name, caption] : buttons) {
        auto *b = w.findChild<QPushButton *>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), caption);
        EXPECT_EQ(accessibleName(b), caption);
    }
    auto *cb = w.findChild<QComboBox *>("cb");
    ASSERT_NE(cb, nullptr);
    EXPECT_FALSE(cb->isEditable());
    EXPECT_EQ(cb->width(), 199);
    EXPECT_EQ(accessibleName(cb), "选择开奖记录：");

    auto *sg = w.findChild<QTableView *>("sg");
    ASSERT_NE(sg, nullptr);
    EXPECT_FALSE(accessibleName(sg).isEmpty());
    EXPECT_EQ(sg->columnWidth(0), 20);
    EXPECT_EQ(sg->columnWidth(1), 154);
    EXPECT_EQ(sg->columnWidth(2), 473);
    EXPECT_EQ(sg->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(sg->showGrid());

    // The grid's cells reach assistive technology with their texts.
    open();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(sg);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    // Model row 0, column 2 of the newest run is its last drawn winner, B.
    QAccessibleInterface *winner = table->tableInterface()->cellAt(0, 2);
    ASSERT_NE(winner, nullptr);
    EXPECT_EQ(winner->text(QAccessible::Name), "B");
}

TEST_F(ViewerWindow, OpeningListsTheRunsAndShowsTheNewest)
{
    open();
    const QList<Dialogs::Shown> modal = shownOfKind("modal");
    ASSERT_EQ(modal.size(), 1);
    EXPECT_EQ(modal[0].caption, "查看抽奖结果");

    // Only the three runs of activity 1 are listed, and the newest is chosen, so the grid already
    // holds its rows without calling cbChange.
    ASSERT_EQ(w.cb->count(), 3);
    EXPECT_EQ(w.cb->currentIndex(), 0);
    EXPECT_EQ(w.cb->itemText(0), "开奖时间:2024-01-07 08:15:59");
    EXPECT_EQ(w.cb->itemData(0).toString(), QString::number(third));
    EXPECT_EQ(w.sg->model()->rowCount(), 3);
    // The header text has one leading space while a run is shown. It has four leading spaces when
    // nothing can be listed (see the activity 4 case below).
    EXPECT_EQ(w.sg->model()->headerData(1, Qt::Horizontal).toString(), " 奖项");
    EXPECT_EQ(w.sg->model()->index(0, 1).data().toString(), " 二等奖");
    EXPECT_EQ(w.sg->model()->index(0, 2).data().toString(), "B");

    // Each showing rebuilds from the database: a run added meanwhile is there next time.
    const int fourth = s.addRun(1, "2024-01-08 09:00:00");
    open();
    ASSERT_EQ(w.cb->count(), 4);
    EXPECT_EQ(w.cb->itemData(0).toString(), QString::number(fourth));
    // The fourth run has no winners yet, and it is the newest, so it is chosen and the model has
    // no rows.
    EXPECT_EQ(w.sg->model()->rowCount(), 0);

    // An activity without runs: the listing header, nothing chosen.
    open(4);
    EXPECT_EQ(w.cb->count(), 0);
    EXPECT_EQ(w.cb->currentIndex(), -1);
    EXPECT_EQ(w.sg->model()->headerData(1, Qt::Horizontal).toString(), "    奖项");
}

TEST_F(ViewerWindow, DeletingAsksFirstThenLeavesNothingChosen)
{
    open();
    // setCurrentIndex alone does not refresh the grid in this test, so cbChange is called as the
    // signal would call it. Index 1 is the second run, whose only winner is 王五.
    w.cb->setCurrentIndex(1);
    w.cbChange(1);
    ASSERT_EQ(cell(2, 1), "王五");

    // A No answer leaves both the combo and the w_run row as they were.
    Dialogs::queueAnswer(QMessageBox::No);
    w.btnDel->click();
    EXPECT_EQ(w.cb->count(), 3);
    EXPECT_EQ(s.count(QString("select count(*) as c from w_run where id=%1").arg(second)), 1);

    // The record is cleared so that only the question asked before the Yes answer is counted.
    Dialogs::clearShown();
    Dialogs::queueAnswer(QMessageBox::Yes);
    w.btnDel->click();
    const QList<Dialogs::Shown> asked = shownOfKind("message");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].caption, "确认");
    EXPECT_EQ(asked[0].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(asked[0].text, "确定要删除此次开奖记录吗？删除后不能恢复！");
    EXPECT_EQ(s.count(QString("select count(*) as c from w_run where id=%1").arg(second)), 0);
    // Deleting the run removes its w_rundetail rows as well as its w_run row.
    EXPECT_EQ(s.count(QString("select count(*) as c from w_rundetail where runid=%1").arg(second)), 0);

    ASSERT_EQ(w.cb->count(), 2);
    // After a delete nothing is chosen. The grid keeps its one-space header and its rows, with the
    // cells emptied.
    EXPECT_EQ(w.cb->currentIndex(), -1);
    EXPECT_EQ(w.sg->model()->headerData(1, Qt::Horizontal).toString(), " 奖项");
    EXPECT_EQ(cell(2, 1), "");

    // With nothing chosen, "删除", the exports and the report do nothing at all.
    Dialogs::clearShown();
    // With no run chosen, none of these buttons shows any dialog, not even a file picker or a
    // question.
    w.btnDel->click();
    w.btnTxt->click();
    w.btnXls->click();
    w.btnReport->click();
    w.btnPrint->click();
    EXPECT_TRUE(Dialogs::shown().isEmpty());

    // Choosing the remaining older run from the keyboard shows its winners.
    QTest::keyClick(w.cb, Qt::Key_End);
    EXPECT_EQ(w.cb->currentIndex(), 1);
    EXPECT_EQ(w.cb->itemData(1).toString(), QString::number(first));
    // The first run drew 张三 and then 李四, so 李四 (一等奖) is in grid row 1 and 张三 in row 2.
    EXPECT_EQ(cell(1, 1), " 一等奖");
    EXPECT_EQ(cell(2, 1), "李四");
    EXPECT_EQ(cell(1, 2), " 二等奖");
    EXPECT_EQ(cell(2, 2), "张三");
}

TEST_F(ViewerWindow, RunListDropsDownAsWideAsItsLongestCaption)
{
    // Enough runs for a scroll bar in the list, which takes its width from the captions.
    for (int i = 0; i < 20; ++i)
        s.addRun(1, QString("2026-12-13 11:54:%1").arg(10 + i));
    // The popup width is worked out by each style, so both built-in styles are checked in turn.
    for (const char *styleName : {"Fusion", "Windows"}) {
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        ASSERT_TRUE(style) << styleName;
        w.cb->setStyle(style.get());
        open();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.cb->showPopup();
        QAbstractItemView *list = w.cb->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        // A viewport at least as wide as column 0's size hint means no caption is cut off in the
        // dropped-down list.
        EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0)) << styleName;
        const QModelIndex widest = list->model()->index(0, 0);
        EXPECT_GE(list->visualRect(widest).width(), list->sizeHintForIndex(widest).width()) << styleName;
        w.cb->hidePopup();
        // The combo's style is reset before the unique_ptr deletes the style at the end of the
        // iteration, so the widget never keeps a pointer to a deleted style.
        w.cb->setStyle(nullptr);
    }
}

TEST_F(ViewerWindow, ExportsWriteTheShownRunUnderTheDecidedNames)
{
    testutil::TempProgramFolder out(false);
    open();

    // An empty file name cancels: nothing is written, but the picker still counts as one of the
    // seven "save" dialogs.
    Dialogs::queueFileName("");
    w.btnTxt->click(); // cancelled
    Dialogs::queueFileName(out.file("结果"));
    w.btnTxt->click();
    // The second argument is the filter index chosen in the picker; 0 is the first filter.
    Dialogs::queueFileName(out.file("结果-utf8"), 1); // the UTF-8 filter
    w.btnTxt->click();
    Dialogs::queueFileName(out.file("分组"), 2); // the older form, grouped by class
    w.btnTxt->click();
    // An extension the user typed is kept as typed, in any letter case and under either filter.
    // Only a bare name gets one, from the chosen filter: "表" under filter 0 becomes 表.xlsx.
    Dialogs::queueFileName(out.file("结果.XLS"), 1);    // the .xls filter
    w.btnXls->click();
    Dialogs::queueFileName(out.file("表"), 0);          // the workbook filter
    w.btnXls->click();
    Dialogs::queueFileName(out.file("簿.Xlsx"), 1);     // typed .xlsx under the .xls filter
    w.btnXls->click();

    const QList<Dialogs::Shown> saves = shownOfKind("save");
    ASSERT_EQ(saves.size(), 7);
    // Filters are given as description|pattern pairs joined by '|'.
    EXPECT_EQ(saves[0].text,
              "文本文件(*.txt)|*.txt|文本文件 UTF-8(*.txt)|*.txt|文本文件 按奖项分组的旧格式(*.txt)|*.txt");
    EXPECT_EQ(saves[4].text, "Excel 工作簿(*.xlsx)|*.xlsx|Excel文件(*.xls)|*.xls");
    EXPECT_TRUE(shownOfKind("message").isEmpty());

    QStringList files = QDir(out.path()).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{"分组.txt", "簿.Xlsx", "结果-utf8.txt", "结果.XLS", "结果.txt", "表.xlsx"}));
    // The newest run, in drawing order: 三等奖's A, then 二等奖's C and B, each with its prize.
    const QString complete = "年会幸运大抽奖\r\n好运连连 惊喜不断\r\n开奖时间：2024-01-07 08:15:59\r\n"
                             "序号\t奖项\t奖项内序号\t奖品\t中奖人\t抽出时间\t作废\r\n"
                             "1\t三等奖\t1\t蓝牙耳机（价值500元）\tA\t\t\r\n"
                             "2\t二等奖\t1\t平板电脑（价值3000元）\tC\t\t\r\n"
                             "3\t二等奖\t2\t平板电脑（价值3000元）\tB\t\t\r\n";
    EXPECT_EQ(testutil::readFile(out.file("结果.txt")), platform::toAnsi(complete));
    // The UTF-8 filter writes a byte order mark and then the same text that the first filter
    // writes through platform::toAnsi.
    EXPECT_EQ(testutil::readFile(out.file("结果-utf8.txt")), "\xEF\xBB\xBF" + complete.toUtf8());
    // The grouped form follows grid order (B, C, then A) and has no title lines or columns.
    EXPECT_EQ(testutil::readFile(out.file("分组.txt")),
              platform::toAnsi("====== 二等奖 ======\r\nB\r\nC\r\n====== 三等奖 ======\r\nA\r\n"));
    const resultstest::Sheets sheets = resultstest::readWorkbook(out.file("结果.XLS"));
    ASSERT_EQ(sheets.keys(), QStringList{"开奖结果"});
    const QVector<QStringList> rows = sheets["开奖结果"];
    // Eight rows: the title rows, the kResultColumns header in row 4, and the three winners in
    // rows 5 to 7, in drawing order.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0].value(0), "年会幸运大抽奖");
    EXPECT_EQ(rows[4], results::kResultColumns);
    EXPECT_EQ(rows[5].mid(0, 5), (QStringList{"1", "三等奖", "1", "蓝牙耳机（价值500元）", "A"}));
    EXPECT_EQ(rows[7].mid(0, 5), (QStringList{"3", "二等奖", "2", "平板电脑（价值3000元）", "B"}));
}

TEST_F(ViewerWindow, ExportThatCannotBeWrittenShowsAnError)
{
    testutil::TempProgramFolder out(false);
    // A plain file named "plain" makes "plain/a" unwritable, because its parent is not a folder.
    ASSERT_TRUE(testutil::writeFile(out.file("plain"), "x"));
    open();
    Dialogs::queueFileName(out.file("plain/a"));
    w.btnTxt->click();
    Dialogs::queueFileName(out.file("plain/a"));
    w.btnXls->click();

    const QList<Dialogs::Shown> errors = shownOfKind("message");
    ASSERT_EQ(errors.size(), 2);
    for (const Dialogs::Shown &e : errors) {
        EXPECT_EQ(e.icon, Dialogs::Icon::Error);
        // Each error names the target path in the platform's native separators.
        EXPECT_TRUE(e.text.contains(QDir::toNativeSeparators(out.file("plain/a")))) << e.text.toStdString();
    }
    // Neither failed export leaves a file behind.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"plain"});
}

TEST_F(ViewerWindow, AuditShowsTheCommitmentAndTheSeedOnlyOnceTheRunHasEnded)
{
    // Each is 64 characters long; the status bar shows only the commitment's first 16.
    const QString seed = QString(64, u'5'), commitment = QString(64, u'c');
    s.qry.setSql("update w_run set seed='" + seed + "',commitment='" + commitment + "'");
    ASSERT_TRUE(s.qry.execSql());
    // Every run gets the same seed and commitment; only the third is marked as still being drawn,
    // with curclass 2.
    s.qry.setSql("update w_run set curclass=2 where id=" + QString::number(third)); // still being drawn
    ASSERT_TRUE(s.qry.execSql());
    testutil::TempProgramFolder out(false);
    open();

    // The newest run is in progress: its commitment only.
    EXPECT_EQ(w.StatusBar1->currentMessage(), "承诺：cccccccccccccccc    种子在抽奖结束后公开");
    Dialogs::queueFileName(out.file("audit"));
    w.btnAudit->click();
    EXPECT_EQ(shownOfKind("save").last().text, "审计记录(*.json)|*.json");
    const QByteArray running = testutil::readFile(out.file("audit.json"));
    EXPECT_TRUE(running.contains(commitment.toLatin1()));
    // While the run is in progress, the audit export holds the commitment but not the seed.
    EXPECT_FALSE(running.contains(seed.toLatin1()));

    w.cb->setCurrentIndex(1);
    w.cbChange(1);
    EXPECT_EQ(w.StatusBar1->currentMessage(), "承诺：cccccccccccccccc    种子：" + seed);
    // The upper-case ".JSON" the user typed is kept, and the file is written under that name.
    Dialogs::queueFileName(out.file("ended.JSON"));
    w.btnAudit->click();
    EXPECT_TRUE(testutil::readFile(out.file("ended.JSON")).contains(seed.toLatin1()));
    EXPECT_TRUE(shownOfKind("message").isEmpty());
}

TEST_F(ViewerWindow, HundredThousandWinnersOpenAndDraw)
{
    const int big = s.addRun(1, "2024-02-01 12:00:00");
    // A run of 100000 winners is added, and as the newest it is chosen on open.
    s.addManyWinners(big, 100000);
    open();
    ASSERT_EQ(w.sg->model()->rowCount(), 100000);
    // Last drawn first: the top class, its last winner on top; the first drawn at the bottom.
    EXPECT_EQ(cell(1, 1), " 奖项0");
    EXPECT_EQ(cell(2, 1), "中奖者99999");
    EXPECT_EQ(cell(1, 100000), "");
    EXPECT_EQ(cell(2, 100000), "中奖者0");
    // Row 90001 is 9 × 10000 + 1, and it carries the 奖项9 label, which appears only on the top row
    // of its group.
    EXPECT_EQ(cell(1, 90001), " 奖项9");

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.grab().toImage();
    // The grab covers the whole window in device pixels, so the grid painted at full size.
    EXPECT_EQ(shot.size(), w.size() * shot.devicePixelRatio());
    // The newest rows are the ones in view.
    EXPECT_TRUE(w.sg->viewport()->rect().intersects(w.sg->visualRect(w.sg->model()->index(0, 2))));
    // A screenshot is saved only when CLWIN_SHOT_DIR is set.
    if (const QByteArray dir = qgetenv("CLWIN_SHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + "/tfrmview.png");
    w.hide();
}

TEST_F(ViewerWindow, VoidingMarksTheWinnerMovesTheRunBackAndMarksItInTheExports)
{
    // The newest run is in progress in 二等奖 with two winners.
    s.qry.close();
    // curclass 1 (二等奖's position) with curbingonum 2 marks the third run as in progress, with two
    // winners drawn in it.
    s.qry.setSql(QString("update w_run set curclass=1,curbingonum=2 where id=%1").arg(third));
    ASSERT_TRUE(s.qry.execSql());
    // w_bingo row 1 is pointed at the third run as the activity's run in progress.
    s.qry.setSql(QString("update w_bingo set runid=%1 where id=1").arg(third));
    ASSERT_TRUE(s.qry.execSql());
    // The in-memory activity matches the database: three classes of two each, with position 1
    // current and two drawn.
    ActivityModel act;
    act.id = 1;
    for (const char *name : {"一等奖", "二等奖", "三等奖"}) {
        ClassNode node;
        node.text = QString::fromUtf8(name);
        node.rec.TotalNum = 2;
        act.classes.push_back(node);
    }
    act.CurClass = 1;
    act.CurBingoNum = 2;
    int changed = 0;
    // changed counts the callback calls; one successful void calls it once.
    w.setActivity(&act, [&] { ++changed; });
    open();
    ASSERT_TRUE(w.btnVoid->isVisibleTo(&w));
    EXPECT_EQ(w.btnVoid->text(), "作废重抽");

    // A winner of a class drawn before the latest one is refused: 二等奖 came after 三等奖.
    w.sg->setCurrentIndex(w.sg->model()->index(2, 2));
    w.btnVoid->click();
    ASSERT_EQ(shownOfKind("message").size(), 1);
    EXPECT_TRUE(shownOfKind("message")[0].text.contains("之后已经抽出了其他奖项的中奖者"));
    EXPECT_EQ(s.count("select count(*) as c from w_void"), 0);

    // B, the last drawn, is voided after the question.
    Dialogs::clearShown();
    w.sg->setCurrentIndex(w.sg->model()->index(0, 2));
    Dialogs::queueAnswer(QMessageBox::Yes);
    w.btnVoid->click();
    ASSERT_EQ(shownOfKind("message").size(), 1);
    EXPECT_EQ(shownOfKind("message")[0].caption, "确认");
    EXPECT_TRUE(shownOfKind("message")[0].text.contains("\"B\"（二等奖）"));
    // The voided winner stays in the grid with a suffix and a struck-out font; C is untouched.
    EXPECT_EQ(cell(2, 1), "B（作废）");
    EXPECT_TRUE(w.sg->model()->index(0, 2).data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_EQ(cell(2, 2), "C");
    EXPECT_EQ(act.CurClass, 1);
    // The void takes one off CurBingoNum (2 to 1) in memory and in w_run, keeps the class, writes
    // a 'void' audit record, and keeps all three w_rundetail rows.
    EXPECT_EQ(act.CurBingoNum, 1);
    EXPECT_EQ(act.lblState, "抽奖中...,当前奖项:\"二等奖\",已抽出1人");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(s.count(QString("select curbingonum as c from w_run where id=%1").arg(third)), 1);
    EXPECT_EQ(s.count("select count(*) as c from w_audit where kind='void'"), 1);
    EXPECT_EQ(s.count(QString("select count(*) as c from w_rundetail where runid=%1").arg(third)), 3);

    // The exports show the voided winner too, marked with the time of the void; the older text
    // form holds the winners who count, each class named on its first.
    testutil::TempProgramFolder out(false);
    Dialogs::queueFileName(out.file("结果"));
    w.btnTxt->click();
    Dialogs::queueFileName(out.file("分组"), 2);
    w.btnTxt->click();
    Dialogs::queueFileName(out.file("表"), 0);
    w.btnXls->click();
    const QStringList lines = platform::fromAnsi(testutil::readFile(out.file("结果.txt"))).split("\r\n");
    ASSERT_GE(lines.size(), 7);
    EXPECT_TRUE(lines[6].startsWith("3\t二等奖\t2\t平板电脑（价值3000元）\tB\t\t作废（")) << lines[6].toStdString();
    EXPECT_TRUE(lines[5].endsWith("\tC\t\t")) << lines[5].toStdString();
    // The grouped form leaves out the voided B.
    EXPECT_EQ(testutil::readFile(out.file("分组.txt")),
              platform::toAnsi("====== 二等奖 ======\r\nC\r\n====== 三等奖 ======\r\nA\r\n"));
    const resultstest::Sheets sheets = resultstest::readWorkbook(out.file("表.xlsx"));
    ASSERT_EQ(sheets["开奖结果"].size(), 8);
    EXPECT_EQ(sheets["开奖结果"][7].value(4), "B");
    EXPECT_TRUE(sheets["开奖结果"][7].value(6).startsWith("作废（"));
    EXPECT_EQ(sheets["开奖结果"][6].value(6), "");

    // A finished run's winners cannot be voided.
    Dialogs::clearShown();
    // Index 1 is the second run, which is not in progress, so its winners cannot be voided.
    w.cb->setCurrentIndex(1);
    w.cbChange(1);
    w.sg->setCurrentIndex(w.sg->model()->index(0, 2));
    w.btnVoid->click();
    ASSERT_EQ(shownOfKind("message").size(), 1);
    EXPECT_TRUE(shownOfKind("message")[0].text.contains("只能作废当前正在进行的抽奖中的中奖者"));
}
