// The main window driven as an organiser uses it: offscreen, every dialog scripted.
#include "TestUtil.h"
#include "activity/ActivityStore.h"
#include "config/ClassEditor.h"
#include "config/OptionsPanel.h"
#include "config/SpinEdit.h"
#include "config/TfrmAbout.h"
#include "config/TfrmPersonList.h"
#include "config/TfrmWin.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "results/Tfrmview.h"
#include "store/Runner.h"
#include "transfer/ActivityTransfer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sqlite3.h>

namespace
{

const QString kWarningRun = QString::fromUtf8(classlist::kInProgressWarning);

class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::setScripted(true);
        st = std::make_unique<testutil::TempStore>();
        // Each case builds the classes it needs.
        ASSERT_TRUE(exec("delete from w_bingoclass"));
    }
    void TearDown() override
    {
        w.reset();
        st.reset();
        Dialogs::setScripted(false);
    }

    TfrmWin &window()
    {
        if (!w) {
            w = std::make_unique<TfrmWin>();
            EXPECT_TRUE(w->created());
        }
        return *w;
    }

    bool exec(const QString &sql) { return store::runSql(st->qry, sql, true); }
    // The first column of the first row, straight from the file.
    QString text(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(st->db.handle(), sql.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK)
            << sql.toStdString();
        QString out = QStringLiteral("<none>");
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }
    int count(const QString &sql) { return text(sql).toInt(); }

    void switchTo(int index) { window().tc->setCurrentIndex(index); }
    // Through the other activity and back: a save of the shown one, then its load from disk.
    void roundTrip()
    {
        const int here = window().tc->currentIndex();
        switchTo(here == 0 ? 1 : 0);
        switchTo(here);
    }
    QStringList classNames()
    {
        QStringList out;
        for (int i = 0; i < window().classEditor().tvClass->count(); ++i)
            out << window().classEditor().tvClass->item(i)->text();
        return out;
    }
    void addClasses(int n)
    {
        for (int i = 0; i < n; ++i)
            window().classEditor().btnAddClass->click();
    }
    void selectRow(int row) { window().classEditor().tvClass->setCurrentRow(row); }
    // Puts activity `id` into a draw run at (cls, num) with one winner record.
    void startRun(int id, int cls, int num)
    {
        ASSERT_TRUE(
            exec(QString("insert into w_run(bingoid,btime,curclass,curbingonum) values(%1,'2024-01-01 10:00:00',%2,%3)")
                     .arg(id)
                     .arg(cls)
                     .arg(num)));
        const QString run = QString::number(st->qry.lastInsertId());
        ASSERT_TRUE(exec("insert into w_rundetail(runid,classid,classname,bingoperson,personline) values(" + run +
                         ",0,'x','x',0)"));
        ASSERT_TRUE(exec("update w_bingo set runid=" + run + " where id=" + QString::number(id)));
    }
    QList<Dialogs::Shown> messages()
    {
        QList<Dialogs::Shown> out;
        for (const Dialogs::Shown &s : Dialogs::shown()) {
            if (s.kind == "message")
                out << s;
        }
        return out;
    }

    std::unique_ptr<testutil::TempStore> st;
    std::unique_ptr<TfrmWin> w;
};

TEST_F(MainWindow, StartsOnActivityOneWithoutSaving)
{
    ASSERT_TRUE(exec("update w_bingo set title='磁盘上的标题' where id=1"));
    ASSERT_TRUE(exec("update w_bingo set MaskFrom=7, MaskTo=0 where id=1"));
    TfrmWin &f = window();
    EXPECT_EQ(f.windowTitle(), "澄朗文字抽奖软件 V8.2");
    EXPECT_EQ(f.size(), QSize(1021, 720));
    EXPECT_EQ(f.tc->currentIndex(), 0);
    EXPECT_EQ(f.currentActivityId(), 1);
    EXPECT_EQ(f.options().edtTitle->text(), "磁盘上的标题");
    EXPECT_EQ(f.lblState->text(), "当前尚未开始新抽奖");
    EXPECT_EQ(f.btnStart->text(), "开始当前抽奖");
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(QFileInfo(st->folder.file(QString::number(n))).isDir()) << n;
    // Loading activity 2 on the way did not write activity 1 over activity 2, nor anything else.
    EXPECT_EQ(text("select title from w_bingo where id=2"), "抽奖活动二");
    EXPECT_EQ(text("select MaskFrom from w_bingo where id=1"), "7");
}

// After a crash in the middle of the evening the program opens where the draw stopped: on the
// activity whose unfinished run has the newest winner, not on the first tab.
TEST_F(MainWindow, OpensOnTheActivityWhoseRunIsInProgress)
{
    ASSERT_TRUE(exec("update w_bingo set title='二号活动' where id=2"));
    ASSERT_TRUE(exec("insert into w_bingoclass(mid,classid,classname,TotalNum,ScreenNum) values(2,0,'一等奖',5,1)"));
    ASSERT_TRUE(exec("insert into w_bingoclass(mid,classid,classname,TotalNum,ScreenNum) values(5,0,'一等奖',5,1)"));
    startRun(5, 0, 1);
    startRun(2, 0, 1); // drawn last
    // A finished run of activity 4, newer still, is no run in progress.
    ASSERT_TRUE(exec("insert into w_run(bingoid,btime,curclass,curbingonum) values(4,'2024-01-01 11:00:00',-1,0)"));
    ASSERT_TRUE(exec("insert into w_rundetail(runid,classid,classname,bingoperson,personline) values((select max(id) "
                     "from w_run),0,'x','y',1)"));
    TfrmWin &f = window();
    EXPECT_EQ(f.tc->currentIndex(), 1);
    EXPECT_EQ(f.currentActivityId(), 2);
    EXPECT_EQ(f.options().edtTitle->text(), "二号活动");
    EXPECT_EQ(f.btnStart->text(), "继续当前抽奖");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MainWindow, EverySettingAndClassFieldSurvivesATabSwitch)
{
    const QString pic = st->folder.file("pics/bg.jpg");
    const QString list = st->folder.file("names.txt");
    const QString prizePic = st->folder.file("pics/prize.png");
    for (const QString &f :
         {pic, list, prizePic, st->folder.file("a.wav"), st->folder.file("b.mid"), st->folder.file("Magic/烟花.swf")})
        ASSERT_TRUE(testutil::writeFile(f, "x"));

    TfrmWin &f = window();
    f.options().edtTitle->setText("年终大抽奖");
    f.options().edtSubTitle->setText("副标题在此");
    f.activity.s.personList = list; // the entrant list dialog writes the model, then asks to show it
    f.showActivity();
    f.options().edtBkImg->setText(pic);
    f.options().edtMovie->setText("烟花");
    f.options().edtmusic1->setText(st->folder.file("a.wav"));
    f.options().edtmusic2->setText(st->folder.file("b.mid"));
    f.options().sespeed->setValue(250);
    f.options().cbRebingo->setCurrentIndex(1);
    f.options().cbMask->click();
    f.options().seMaskFrom->setValue(2);
    f.options().seMaskTo->setValue(4);
    f.options().seListWidth->setValue(300);
    f.options().cbHidebtn->setChecked(true);
    f.options().cbHidebingolist->setChecked(true);
    f.options().cbHideClass->setChecked(true);
    f.options().cbHideClassName->setChecked(true);
    f.options().sePhotoWidth->setValue(640);
    f.options().sePhotoHeight->setValue(480);
    f.options().cbPhotoSize->setCurrentIndex(1);
    Dialogs::queueFont(QFont("Noto Sans CJK SC", 30), QColor(255, 0, 0));
    f.btnTitleFontClick();
    Dialogs::queueFont(QFont("Noto Serif CJK SC", 18), QColor(0, 0, 255));
    f.btnSubTitleFontClick();
    Dialogs::queueFont(QFont("DejaVu Sans", 12), QColor(0, 255, 0));
    f.btnListFontClick();

    addClasses(2);
    selectRow(0);
    f.classEditor().edtClassname->setText("特等奖");
    f.classEditor().edtPrize->setText("汽车");
    Dialogs::queueFileName(prizePic);
    f.classEditor().btnPic->click();
    f.classEditor().MemoPrize->setPlainText("第一行\n第二行");
    f.classEditor().seTotalNum->setValue(3);
    f.classEditor().seScreenNum->setValue(2);
    f.classEditor().cbCols->setCurrentIndex(4);
    f.classEditor().cbShowPicName->setCurrentIndex(0);
    Dialogs::queueFont(QFont("Noto Sans CJK SC", 40), QColor(255, 255, 0));
    f.classEditor().btnClassFont->click();
    Dialogs::queueFont(QFont("Noto Sans CJK SC", 22), QColor(0, 255, 255));
    f.classEditor().btnClassNameFont->click();
    const ActivityModel before = f.activity;
    EXPECT_EQ(before.lblTitle, "134,\"Noto Sans CJK SC\",255,30,0,0,0,0");
    EXPECT_EQ(before.classes[0].rec.MemoPrize, "第一行\r\n第二行");

    roundTrip();
    const ActivityModel &after = f.activity;
    EXPECT_EQ(after.s.title, "年终大抽奖");
    EXPECT_EQ(after.s.subTitle, "副标题在此");
    EXPECT_EQ(after.s.personList, list);
    EXPECT_EQ(after.s.bkImg, pic);
    EXPECT_EQ(after.s.movie, "烟花");
    EXPECT_EQ(after.s.music1, st->folder.file("a.wav"));
    EXPECT_EQ(after.s.music2, st->folder.file("b.mid"));
    EXPECT_EQ(after.s.speed, 250);
    EXPECT_EQ(after.s.rebingo, 1);
    EXPECT_TRUE(after.s.mask);
    EXPECT_EQ(after.s.maskFromText, "2");
    EXPECT_EQ(after.s.maskToText, "4");
    EXPECT_EQ(after.s.listWidth, 300);
    EXPECT_TRUE(after.s.hideBtn && after.s.hideBingoList && after.s.hideClass && after.s.hideClassName);
    EXPECT_EQ(after.s.photoWidth, 640);
    EXPECT_EQ(after.s.photoHeight, 480);
    EXPECT_EQ(after.s.photoSize, 1);
    EXPECT_EQ(after.lblTitle, before.lblTitle);
    EXPECT_EQ(after.lblSubTitle, "134,\"Noto Serif CJK SC\",16711680,18,0,0,0,0");
    EXPECT_EQ(after.s.listFont, "134,\"DejaVu Sans\",65280,12,0,0,0,0");
    ASSERT_EQ(after.classes.size(), 2);
    const TClassRec &r = after.classes[0].rec;
    EXPECT_EQ(after.classes[0].text, "特等奖");
    EXPECT_EQ(after.classes[1].text, "新奖项1");
    EXPECT_EQ(r.Prize, "汽车");
    EXPECT_EQ(r.Pic, prizePic);
    EXPECT_EQ(r.MemoPrize, "第一行\r\n第二行");
    EXPECT_EQ(r.TotalNum, 3);
    EXPECT_EQ(r.ScreenNum, 2);
    EXPECT_EQ(r.Cols, 4);
    EXPECT_EQ(r.showPicName, 0);
    EXPECT_EQ(r.ClassFont, "134,\"Noto Sans CJK SC\",65535,40,0,0,0,0");
    EXPECT_EQ(r.classNamefont, "134,\"Noto Sans CJK SC\",16776960,22,0,0,0,0");

    // The controls show the reloaded model.
    EXPECT_EQ(f.options().edtTitle->text(), "年终大抽奖");
    EXPECT_EQ(f.options().edtPersonList->text(), list);
    EXPECT_EQ(f.options().sespeed->value(), 250);
    EXPECT_TRUE(f.options().cbMask->isChecked());
    EXPECT_TRUE(f.options().seMaskFrom->isEnabled());
    EXPECT_EQ(f.options().seMaskTo->value(), 4);
    EXPECT_EQ(f.options().edtListFont->text(), after.s.listFont);
    EXPECT_EQ(f.classEditor().tvClass->currentRow(), 0);
    EXPECT_EQ(f.classEditor().edtClassname->text(), "特等奖");
    EXPECT_EQ(f.classEditor().MemoPrize->toPlainText(), "第一行\n第二行");
    EXPECT_EQ(f.classEditor().cbCols->currentIndex(), 4);
    EXPECT_EQ(f.classEditor().lblClassName->text(), "特\n等\n奖\n");
    // The tab icons moved with the switch and came back.
    EXPECT_EQ(f.tc->tabIcon(0).cacheKey() == f.tc->tabIcon(1).cacheKey(), false);
}

TEST_F(MainWindow, LoadClampsSpinEditsAndSaveWritesTheClampedValues)
{
    ASSERT_TRUE(exec("update w_bingo set speed=5, listwidth=2000, photowidth=5, photoheight=20000 where id=2"));
    switchTo(1);
    EXPECT_EQ(window().options().sespeed->value(), 10);
    EXPECT_EQ(window().options().seListWidth->value(), 1024);
    switchTo(0);
    EXPECT_EQ(text("select speed from w_bingo where id=2"), "10");
    EXPECT_EQ(text("select listwidth from w_bingo where id=2"), "1024");
    EXPECT_EQ(text("select photowidth from w_bingo where id=2"), "100");
    EXPECT_EQ(text("select photoheight from w_bingo where id=2"), "9999");
}

TEST_F(MainWindow, MaskBoxFollowsTheLoadedPositions)
{
    ASSERT_TRUE(exec("update w_bingo set MaskFrom=3, MaskTo=5 where id=2"));
    ASSERT_TRUE(exec("update w_bingo set MaskFrom=3, MaskTo=0 where id=3"));
    TfrmWin &f = window();
    switchTo(1);
    EXPECT_TRUE(f.options().cbMask->isChecked());
    EXPECT_TRUE(f.options().seMaskFrom->isEnabled());
    EXPECT_EQ(f.options().seMaskFrom->value(), 3);
    // 3 and 0 untick the box, which zeroes both positions.
    switchTo(2);
    EXPECT_FALSE(f.options().cbMask->isChecked());
    EXPECT_FALSE(f.options().seMaskTo->isEnabled());
    EXPECT_EQ(f.options().seMaskFrom->value(), 0);
    EXPECT_EQ(f.activity.s.maskFromText, "0");
    // Ticking by hand enables them at 0; unticking zeroes what was typed.
    f.options().cbMask->click();
    EXPECT_TRUE(f.options().seMaskFrom->isEnabled());
    EXPECT_EQ(f.options().seMaskFrom->value(), 0);
    f.options().seMaskFrom->setValue(6);
    f.options().cbMask->click();
    EXPECT_FALSE(f.options().seMaskFrom->isEnabled());
    EXPECT_EQ(f.activity.s.maskFromText, "0");
}

TEST_F(MainWindow, StoredFileRules)
{
    ASSERT_TRUE(testutil::writeFile(st->folder.file("bkimg/stage.jpg"), "x"));
    TfrmWin &f = window();
    f.options().edtBkImg->setText("bkimg/stage.jpg");            // relative to the program folder: kept
    f.options().edtmusic1->setText(st->folder.file("gone.wav")); // no such file: stored empty
    f.options().edtMovie->setText("没有的动画");
    f.activity.s.personList = st->folder.file("missing.txt");
    addClasses(1);
    f.activity.classes[0].rec.Pic = "bkimg/stage.jpg";
    f.saveCurrentActivity();
    // The fields keep what they show until the next load.
    EXPECT_EQ(f.options().edtmusic1->text(), st->folder.file("gone.wav"));
    roundTrip();
    EXPECT_EQ(f.options().edtBkImg->text(), "bkimg/stage.jpg");
    EXPECT_EQ(f.options().edtmusic1->text(), "");
    EXPECT_EQ(f.options().edtMovie->text(), "");
    EXPECT_EQ(f.options().edtPersonList->text(), "");
    EXPECT_EQ(f.activity.classes[0].rec.Pic, "bkimg/stage.jpg");
}

TEST_F(MainWindow, MovedClassesAreRenumberedInListOrder)
{
    TfrmWin &f = window();
    addClasses(3); // 新奖项, 新奖项1, 新奖项2; the last is selected
    f.classEditor().btnUpClass->click();
    f.classEditor().btnUpClass->click();
    EXPECT_EQ(classNames(), QStringList({"新奖项2", "新奖项", "新奖项1"}));
    EXPECT_EQ(f.selectedClass(), 0);
    EXPECT_EQ(f.classEditor().edtClassname->text(), "新奖项2");
    roundTrip();
    EXPECT_EQ(classNames(), QStringList({"新奖项2", "新奖项", "新奖项1"}));
    EXPECT_EQ(text("select classname from w_bingoclass where mid=1 and classid=0"), "新奖项2");
    EXPECT_EQ(text("select classname from w_bingoclass where mid=1 and classid=2"), "新奖项1");
    EXPECT_EQ(count("select count(*) from w_bingoclass where mid=1"), 3);

    // Down moves the selected class one place and keeps it selected; the ends change nothing.
    selectRow(1);
    f.classEditor().btnDownClass->click();
    EXPECT_EQ(classNames(), QStringList({"新奖项2", "新奖项1", "新奖项"}));
    EXPECT_EQ(f.selectedClass(), 2);
    f.classEditor().btnDownClass->click();
    selectRow(0);
    f.classEditor().btnUpClass->click();
    EXPECT_EQ(classNames(), QStringList({"新奖项2", "新奖项1", "新奖项"}));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MainWindow, InProgressTextNamesTheActivitysOwnClass)
{
    // Activity 3's classes are written first, so a lookup by position alone would find its name.
    for (const auto &[mid, name] :
         {std::pair{3, "一等"}, {3, "二等"}, {3, "三等"}, {2, "金奖"}, {2, "银奖"}, {2, "铜奖"}}) {
        ASSERT_TRUE(
            exec(QString("insert into w_bingoclass(mid,classid,ClassName,TotalNum,ScreenNum) values(%1,%2,'%3',5,1)")
                     .arg(mid)
                     .arg(count(QString("select count(*) from w_bingoclass where mid=%1").arg(mid)))
                     .arg(QString::fromUtf8(name))));
    }
    startRun(2, 2, 3);
    ASSERT_TRUE(exec("update w_run set commitment='" + QString(64, u'a') + "'"));
    switchTo(1);
    EXPECT_EQ(window().lblState->text(), "抽奖中...,当前奖项:\"铜奖\",已抽出3人");
    EXPECT_EQ(window().btnStart->text(), "继续当前抽奖");
    // The run's commitment, as the audience may have noted it, while it is in progress.
    EXPECT_FALSE(window().lblCommitment->isHidden());
    EXPECT_EQ(window().lblCommitment->text(), "承诺：aaaaaaaaaaaaaaaa");
    EXPECT_EQ(window().activity.CurClass, 2);
    EXPECT_EQ(window().activity.CurBingoNum, 3);
    // The run window moves the run position and asks for the texts.
    window().activity.CurClass = 1;
    window().activity.CurBingoNum = 4;
    window().showRunPosition();
    EXPECT_EQ(window().lblState->text(), "抽奖中...,当前奖项:\"银奖\",已抽出4人");
    // Switching away and back keeps each activity's own run.
    switchTo(0);
    EXPECT_EQ(window().btnStart->text(), "开始当前抽奖");
    EXPECT_TRUE(window().lblCommitment->isHidden());
    switchTo(1);
    EXPECT_EQ(window().btnStart->text(), "继续当前抽奖");
}

TEST_F(MainWindow, ValueLabelsAreReadByTheirValue)
{
    using testutil::Heard;
    TfrmWin &f = window();
    EXPECT_EQ(testutil::heard(f.lblState), (Heard{"当前尚未开始新抽奖", "当前状态", {"当前状态："}}));
    // The class name shown one character per line is read as one word.
    addClasses(1);
    selectRow(0);
    ASSERT_FALSE(f.classEditor().edtClassname->text().isEmpty());
    EXPECT_EQ(testutil::heard(f.classEditor().lblClassName),
              (Heard{f.classEditor().edtClassname->text(), "奖项名称", {}}));
    // The state follows the run.
    f.activity.CurClass = 0;
    f.activity.CurBingoNum = 2;
    f.showRunPosition();
    ASSERT_TRUE(f.lblState->text().endsWith("已抽出2人"));
    EXPECT_EQ(testutil::heard(f.lblState).name, f.lblState->text());
}

TEST_F(MainWindow, TabSwitchRemovesRunsWithoutWinners)
{
    ASSERT_TRUE(exec("insert into w_run(bingoid,btime,curclass,curbingonum) values(2,'2024-01-01 10:00:00',0,0)"));
    const QString run = QString::number(st->qry.lastInsertId());
    ASSERT_TRUE(exec("update w_bingo set runid=" + run + " where id=2"));
    startRun(3, 0, 1); // has a winner: stays
    switchTo(1);
    EXPECT_EQ(count("select count(*) from w_run where id=" + run), 0);
    EXPECT_EQ(count("select count(*) from w_run"), 1);
    EXPECT_EQ(window().lblState->text(), "当前尚未开始新抽奖");
    EXPECT_EQ(window().activity.CurClass, -1);
}

TEST_F(MainWindow, AddNamesTheClassAndFillsItsDefaults)
{
    TfrmWin &f = window();
    EXPECT_FALSE(f.classEditor().gb->isEnabled());
    f.classEditor().btnAddClass->click();
    EXPECT_EQ(classNames(), QStringList({"新奖项"}));
    EXPECT_TRUE(f.classEditor().gb->isEnabled());
    EXPECT_EQ(f.selectedClass(), 0);
    const TClassRec &r = f.activity.classes[0].rec;
    EXPECT_EQ(r.Prize, "奖品");
    EXPECT_EQ(r.MemoPrize, "奖品介绍");
    EXPECT_EQ(r.TotalNum, 10);
    EXPECT_EQ(r.ScreenNum, 5);
    EXPECT_EQ(r.Cols, 0);
    EXPECT_EQ(r.ClassFont, "134,幼圆,16777215,24,0,0,0,0");
    EXPECT_EQ(r.classNamefont, "134,幼圆,16777215,24,0,0,0,0");
    EXPECT_EQ(r.showPicName, 1);
    EXPECT_EQ(f.classEditor().seTotalNum->value(), 10);
    EXPECT_EQ(f.classEditor().edtPrize->text(), "奖品");

    f.classEditor().btnAddClass->click();
    f.classEditor().btnAddClass->click();
    EXPECT_EQ(classNames(), QStringList({"新奖项", "新奖项1", "新奖项2"}));
    // A freed name is taken again.
    selectRow(1);
    f.classEditor().edtClassname->setText("幸运奖");
    EXPECT_EQ(f.classEditor().tvClass->item(1)->text(), "幸运奖");
    EXPECT_EQ(f.classEditor().lblClassName->text(), "幸\n运\n奖\n");
    f.classEditor().btnAddClass->click();
    EXPECT_EQ(classNames().last(), "新奖项1");
    EXPECT_EQ(f.selectedClass(), 3);
}

TEST_F(MainWindow, DeleteAsksAndSelectsTheNeighbour)
{
    TfrmWin &f = window();
    f.classEditor().btnDelClass->click(); // nothing selected: nothing happens
    EXPECT_TRUE(messages().isEmpty());
    addClasses(3);

    Dialogs::queueAnswer(QMessageBox::No);
    f.classEditor().btnDelClass->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "确认");
    EXPECT_EQ(messages()[0].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(messages()[0].text, "确定要删除此奖项吗？删除后不能恢复！");
    EXPECT_EQ(f.activity.classes.size(), 3);

    struct Step {
        int select;
        QStringList left;
        int selected;
    };
    const Step steps[] = {
        {1, {"新奖项", "新奖项2"}, 1}, // the one now at the same place
        {1, {"新奖项"}, 0},            // the last one: the new last
        {0, {}, -1},                   // the only one: none
    };
    for (const Step &s : steps) {
        selectRow(s.select);
        Dialogs::queueAnswer(QMessageBox::Yes);
        f.classEditor().btnDelClass->click();
        EXPECT_EQ(classNames(), s.left);
        EXPECT_EQ(f.selectedClass(), s.selected);
    }
    EXPECT_FALSE(f.classEditor().gb->isEnabled());
    EXPECT_EQ(f.classEditor().lblClassName->text(), "");
    EXPECT_EQ(f.classEditor().edtClassname->text(), "");
}

// A class is chosen with the mouse as often as with the arrow keys: both fill the editor with it,
// and an edit then lands in that class.
TEST_F(MainWindow, AClassClickedOrReachedByKeyIsEdited)
{
    const char *names[] = {"一等奖", "二等奖", "三等奖"};
    for (int p = 0; p < 3; ++p) {
        ASSERT_TRUE(
            exec(QString("insert into w_bingoclass(mid,classid,ClassName,TotalNum,ScreenNum) values(1,%1,'%2',%3,1)")
                     .arg(p)
                     .arg(QString::fromUtf8(names[p]))
                     .arg(p + 1)));
    }
    TfrmWin &f = window();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const auto click = [&f](int row) {
        const QRect r = f.classEditor().tvClass->visualItemRect(f.classEditor().tvClass->item(row));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(f.classEditor().tvClass->viewport(), Qt::LeftButton, {}, r.center());
    };
    for (int p : {1, 2, 0}) {
        click(p);
        EXPECT_EQ(f.selectedClass(), p);
        EXPECT_TRUE(f.classEditor().gb->isEnabled()) << p;
        EXPECT_EQ(f.classEditor().edtClassname->text(), QString::fromUtf8(names[p]));
        EXPECT_EQ(f.classEditor().seTotalNum->value(), p + 1);
        f.classEditor().seTotalNum->setValue(10 * (p + 1));
    }
    // The keyboard path on the same list.
    f.classEditor().tvClass->setFocus();
    QTest::keyClick(f.classEditor().tvClass, Qt::Key_Down);
    EXPECT_EQ(f.selectedClass(), 1);
    EXPECT_EQ(f.classEditor().edtClassname->text(), "二等奖");
    EXPECT_EQ(f.classEditor().seTotalNum->value(), 20);
    QTest::keyClick(f.classEditor().tvClass, Qt::Key_Down);
    f.classEditor().seTotalNum->setValue(33);
    // Clicking the class that is already chosen keeps it in the editor.
    click(2);
    EXPECT_EQ(f.classEditor().edtClassname->text(), "三等奖");
    EXPECT_EQ(f.classEditor().seTotalNum->value(), 33);

    roundTrip();
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(count(QString("select TotalNum from w_bingoclass where mid=1 and classid=%1").arg(p)),
                  p == 2 ? 33 : 10 * (p + 1))
            << p;
}

TEST_F(MainWindow, ListIsFrozenDuringARunButCountsStayEditable)
{
    TfrmWin &f = window();
    addClasses(2);
    roundTrip();
    startRun(1, 1, 2);
    f.reloadCurrentActivity();
    ASSERT_EQ(f.activity.CurClass, 1);
    selectRow(0);
    Dialogs::clearShown();
    Dialogs::queueAnswer(QMessageBox::Yes);
    for (QToolButton *b : {f.classEditor().btnAddClass, f.classEditor().btnDelClass, f.classEditor().btnUpClass,
                           f.classEditor().btnDownClass})
        b->click();
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 4);
    for (const Dialogs::Shown &m : shown) {
        EXPECT_EQ(m.caption, "警告");
        EXPECT_EQ(m.icon, Dialogs::Icon::Error);
        EXPECT_EQ(m.text, kWarningRun);
    }
    EXPECT_EQ(classNames(), QStringList({"新奖项", "新奖项1"}));
    f.classEditor().seTotalNum->setValue(40);
    EXPECT_EQ(f.activity.classes[0].rec.TotalNum, 40);

    // The entrant list is refused too.
    Dialogs::clearShown();
    f.options().btnPersonList->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "警告");
    EXPECT_EQ(messages()[0].text, "抽奖进行中，如果要修改抽奖名单\r请先点\"清除当前抽奖\"中止当前正在进行的抽奖，"
                                  "抽奖名单修改后将重新开奖。");
}

TEST_F(MainWindow, ClassFieldEditsAndChoosers)
{
    TfrmWin &f = window();
    // Choosers without a class.
    for (QToolButton *b : {f.classEditor().btnPic, f.classEditor().btnClassFont, f.classEditor().btnClassNameFont}) {
        Dialogs::clearShown();
        f.classEditor().gb->setEnabled(true); // reachable by double click on the fields even when the group is off
        b->click();
        ASSERT_EQ(messages().size(), 1) << b->objectName().toStdString();
        EXPECT_EQ(messages()[0].text, "请选择奖项");
        EXPECT_EQ(messages()[0].caption, "");
    }
    addClasses(1);

    // Typing in the picture field never keeps the typed text.
    QTest::keyClicks(f.classEditor().edtPic, "abc");
    EXPECT_EQ(f.classEditor().edtPic->text(), "");
    EXPECT_EQ(f.activity.classes[0].rec.Pic, "");
    Dialogs::queueFileName("/pics/奖品.jpg");
    f.classEditor().btnPic->click();
    EXPECT_EQ(f.classEditor().edtPic->text(), "/pics/奖品.jpg");
    QTest::keyClicks(f.classEditor().edtPic, "zz");
    EXPECT_EQ(f.classEditor().edtPic->text(), "/pics/奖品.jpg");
    EXPECT_EQ(f.activity.classes[0].rec.Pic, "/pics/奖品.jpg");
    // A cancelled font dialog changes nothing.
    const QString font = f.activity.classes[0].rec.ClassFont;
    Dialogs::queueFont(QFont("DejaVu Sans", 50), Qt::red, false);
    f.classEditor().btnClassFont->click();
    EXPECT_EQ(f.activity.classes[0].rec.ClassFont, font);

    // A number typed outside the bounds is written as typed, then clamped when focus leaves.
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.classEditor().seScreenNum->setFocus();
    f.classEditor().seScreenNum->selectAll();
    QTest::keyClicks(f.classEditor().seScreenNum, "250");
    EXPECT_EQ(f.activity.classes[0].rec.ScreenNum, 250);
    f.classEditor().edtPrize->setFocus();
    EXPECT_EQ(f.classEditor().seScreenNum->value(), 100);
    EXPECT_EQ(f.activity.classes[0].rec.ScreenNum, 100);
    // No number at all counts as the lower bound.
    f.classEditor().seTotalNum->setFocus();
    f.classEditor().seTotalNum->selectAll();
    QTest::keyClick(f.classEditor().seTotalNum, Qt::Key_Backspace);
    EXPECT_EQ(f.activity.classes[0].rec.TotalNum, 0);

    Dialogs::clearShown();
    f.classEditor().btnTips->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "小技巧");
    EXPECT_EQ(messages()[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(messages()[0].text.split('\r').size(), 5);
    EXPECT_TRUE(messages()[0].text.endsWith("\r   中奖数为0的奖项，待需要加奖时，修改此奖项即可！"));
}

TEST_F(MainWindow, ClearDraw)
{
    TfrmWin &f = window();
    f.btnClear->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "信息");
    EXPECT_EQ(messages()[0].text, "当前未开始抽奖，不需要清除");

    addClasses(2);
    roundTrip();
    startRun(1, 1, 2);
    const QString run = text("select runid from w_bingo where id=1");
    f.reloadCurrentActivity();
    ASSERT_EQ(f.btnStart->text(), "继续当前抽奖");
    const QString busy = f.lblState->text();

    Dialogs::clearShown();
    Dialogs::queueAnswer(QMessageBox::No);
    f.btnClear->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "确认");
    EXPECT_EQ(messages()[0].text, "当前抽奖尚未完成，此操作将删除当前已抽出的奖项\r重新开始抽奖,确定要清除吗？");
    EXPECT_EQ(f.activity.CurClass, 1);
    EXPECT_EQ(f.lblState->text(), busy);
    EXPECT_EQ(count("select count(*) from w_rundetail where runid=" + run), 1);

    Dialogs::queueAnswer(QMessageBox::Yes);
    f.btnClear->click();
    EXPECT_EQ(f.activity.CurClass, -1);
    EXPECT_EQ(f.activity.CurBingoNum, 0);
    EXPECT_EQ(f.lblState->text(), "当前尚未开始新抽奖");
    EXPECT_EQ(f.btnStart->text(), "开始当前抽奖");
    EXPECT_EQ(text("select runid from w_bingo where id=1"), "-1");
    EXPECT_EQ(count("select count(*) from w_rundetail where runid=" + run), 0);
    EXPECT_EQ(count("select count(*) from w_run where id=" + run), 0);
    EXPECT_EQ(f.activity.classes.size(), 2);
}

TEST_F(MainWindow, FileAndFontChoosers)
{
    TfrmWin &f = window();
    Dialogs::queueFileName(st->folder.file("bkimg/a.jpg"));
    f.options().btnBkImg->click();
    EXPECT_EQ(f.options().edtBkImg->text(), st->folder.file("bkimg/a.jpg"));
    Dialogs::queueFileName(st->folder.file("win.wav"));
    QTest::mouseDClick(f.options().edtmusic2, Qt::LeftButton);
    EXPECT_EQ(f.options().edtmusic2->text(), st->folder.file("win.wav"));
    EXPECT_EQ(f.activity.s.music2, st->folder.file("win.wav"));
    Dialogs::queueFileName(QString()); // cancelled
    f.options().btnMusic1->click();
    EXPECT_EQ(f.options().edtmusic1->text(), "bk.wav");
    const auto shown = Dialogs::shown();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[1].kind, "open");
    EXPECT_EQ(shown[1].text, "wav,mid,wma文件|*.wav;*.mid;*.wma");
    EXPECT_EQ(shown[2].text, "wav,mid,wma文件|*.wav;*.mid;*.wma");

    // The font dialog starts from the held spec; a double click on the title does the same.
    Dialogs::clearShown();
    Dialogs::queueFont(QFont("DejaVu Serif", 44), QColor(1, 2, 3));
    QTest::mouseDClick(f.options().edtTitle, Qt::LeftButton);
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown()[0].kind, "font");
    EXPECT_EQ(Dialogs::shown()[0].text, "黑体"); // 134,黑体,65535,36,1,0,0,0 from the pristine database
    EXPECT_EQ(f.activity.lblTitle, "134,\"DejaVu Serif\",197121,44,0,0,0,0");
}

// Runs the real font and colour dialogs of the list font button: `onFont` sees the font dialog as
// it opens and may act as the user; then both dialogs are closed with OK.
QString listFontAfterOk(TfrmWin &f, const QString &spec, const std::function<void(QFontDialog *)> &onFont)
{
    Dialogs::setScripted(false);
    f.options().edtListFont->setText(spec);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *font = qobject_cast<QFontDialog *>(modal)) {
            onFont(font);
            font->accept();
        } else if (auto *color = qobject_cast<QColorDialog *>(modal)) {
            color->accept();
        }
    });
    poll.start(10);
    f.options().btnListFont->click();
    return f.options().edtListFont->text();
}

TEST_F(MainWindow, FontDialogKeepsWhatTheUserLeftAlone)
{
    platform::useChineseQtTexts(); // as at start: the dialog speaks Chinese, its style names too
    TfrmWin &f = window();
    // Faces that are not installed, a system colour, and an installed face without an italic.
    const QString unchanged[] = {"134,黑体,65535,36,1,0,0,0", "134,幼圆,16777215,14,1,0,0,0",
                                 "0,宋体,-2147483640,9,0,0,0,0", "134,\"Noto Sans CJK SC\",255,12,0,1,1,1"};
    for (const QString &spec : unchanged)
        EXPECT_EQ(listFontAfterOk(f, spec, [](QFontDialog *) {}), spec);

    // The dialog opens on the face 黑体 is shown with, bold, 36 points.
    QFont preset;
    listFontAfterOk(f, "134,黑体,65535,36,1,0,0,0", [&](QFontDialog *d) { preset = d->currentFont(); });
    EXPECT_EQ(preset.family(), "Noto Sans CJK SC");
    EXPECT_TRUE(preset.bold());
    EXPECT_EQ(preset.pointSize(), 36);

    // What the user changes is taken: the weight alone, then the face.
    EXPECT_EQ(listFontAfterOk(f, "134,黑体,65535,36,1,0,0,0",
                              [](QFontDialog *d) { d->setCurrentFont(QFont("Noto Sans CJK SC", 36)); }),
              "134,黑体,65535,36,0,0,0,0");
    EXPECT_EQ(listFontAfterOk(f, "134,黑体,65535,36,1,0,0,0",
                              [](QFontDialog *d) {
                                  QFont serif("Noto Serif CJK SC", 36);
                                  serif.setStyleName("Bold"); // the style the user clicks in the list
                                  d->setCurrentFont(serif);
                              }),
              "134,\"Noto Serif CJK SC\",65535,36,1,0,0,0");
}

TEST_F(MainWindow, AboutBox)
{
    TfrmWin &f = window();
    QString seen;
    Dialogs::setModalHandler([&](QDialog *d) {
        for (QLabel *l : d->findChildren<QLabel *>())
            seen += l->text() + "|";
        static_cast<TfrmAbout *>(d)->btnOK->click();
        return d->result();
    });
    f.btnAbout->click();
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown()[0].caption, "关于澄朗抽奖软件");
    EXPECT_TRUE(seen.contains("|澄朗文字抽奖软件V8.2|"));
    EXPECT_TRUE(seen.contains("|8.2|"));
    ASSERT_TRUE(f.frmAbout);
    EXPECT_EQ(f.frmAbout->btnOK->text(), "确定");
    EXPECT_EQ(f.frmAbout->result(), QDialog::Accepted);
}

TEST_F(MainWindow, SaveIsNeverEnteredTwice)
{
    TfrmWin &f = window();
    addClasses(60);
    // Timers keep running while a long list is written; one tries to save and switch meanwhile.
    bool fired = false;
    QTimer::singleShot(0, &f, [&] {
        fired = f.saving();
        f.saveCurrentActivity();
        f.tc->setCurrentIndex(3);
    });
    switchTo(1);
    EXPECT_TRUE(fired);
    EXPECT_EQ(f.tc->currentIndex(), 1);
    EXPECT_EQ(f.currentActivityId(), 2);
    EXPECT_EQ(count("select count(*) from w_bingoclass where mid=1"), 60);
    EXPECT_EQ(count("select count(distinct classid) from w_bingoclass where mid=1"), 60);
}

TEST_F(MainWindow, CloseSavesTheShownActivity)
{
    TfrmWin &f = window();
    f.options().edtTitle->setText("关闭前的标题");
    f.btnClose->click();
    EXPECT_FALSE(f.db_tv.connected());
    EXPECT_EQ(text("select title from w_bingo where id=1"), "关闭前的标题");
}

// Preparation is written about a second after the last edit, with no tab switch, so a crash loses
// at most that second. What is read here comes straight from the file.
TEST_F(MainWindow, EditsAreSavedASecondAfterTheLastOne)
{
    TfrmWin &f = window();
    auto *timer = f.findChild<QTimer *>("tmrAutosave");
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isActive()); // showing an activity is no edit
    f.options().edtTitle->setText("准备中的标题");
    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    QTest::qWait(300);
    f.classEditor().btnAddClass->click();
    // The last edit counts, and nothing is written before its second is up.
    EXPECT_GT(timer->remainingTime(), 800);
    EXPECT_EQ(text("select title from w_bingo where id=1"), "年会幸运大抽奖");
    QTRY_COMPARE_WITH_TIMEOUT(text("select title from w_bingo where id=1"), QString("准备中的标题"), 5000);
    EXPECT_EQ(text("select classname from w_bingoclass where mid=1"), "新奖项");
    EXPECT_FALSE(timer->isActive());

    // Each kind of edit starts the delay: a class field, a setting, a list change, a font.
    const std::vector<std::pair<const char *, std::function<void()>>> edits = {
        {"count", [&] { f.classEditor().seTotalNum->setValue(7); }},
        {"mask", [&] { f.options().cbMask->click(); }},
        {"move",
         [&] {
             f.classEditor().btnAddClass->click();
             f.classEditor().btnUpClass->click();
         }},
        {"title font",
         [&] {
             Dialogs::queueFont(QFont("DejaVu Sans", 20), QColor(1, 2, 3));
             f.btnTitleFontClick();
         }},
    };
    for (const auto &[what, edit] : edits) {
        f.saveCurrentActivity();
        ASSERT_FALSE(timer->isActive());
        edit();
        EXPECT_TRUE(timer->isActive()) << what;
    }
    // A save point makes the pending autosave needless; a tab switch's load is no edit either.
    f.saveCurrentActivity();
    EXPECT_FALSE(timer->isActive());
    switchTo(1);
    EXPECT_FALSE(timer->isActive());
    switchTo(0);
    EXPECT_EQ(f.activity.lblTitle, "134,\"DejaVu Sans\",197121,20,0,0,0,0");
    EXPECT_EQ(classNames(), QStringList({"新奖项1", "新奖项"}));
}

// Every control can be named by assistive technology, is reached by Tab in the visual order,
// and shows its text in full at the fixed window size.
TEST_F(MainWindow, LayoutIsReachableAndUnclipped)
{
    TfrmWin &f = window();
    addClasses(2);
    f.show();
    QApplication::processEvents();

    QList<QWidget *> focusable;
    for (QWidget *c : f.findChildren<QWidget *>()) {
        if (!c->isVisibleTo(&f) || c->focusPolicy() == Qt::NoFocus || c->focusProxy())
            continue;
        if (qobject_cast<QAbstractScrollArea *>(c->parentWidget()) ||
            (c->inherits("QLineEdit") && qobject_cast<QAbstractSpinBox *>(c->parentWidget())))
            continue; // viewports and the editor inside a spin edit
        if (qobject_cast<QTabBar *>(c) == nullptr && c->inherits("QToolButton") &&
            qobject_cast<QTabBar *>(c->parentWidget()))
            continue; // the tab bar's scroll buttons
        focusable << c;
        EXPECT_FALSE(c->accessibleName().isEmpty())
            << c->objectName().toStdString() << " " << c->metaObject()->className();
    }
    for (const char *name : {"edtTitle", "edtPersonList", "btnAddClass", "btnPersonList", "btnStart"}) {
        QWidget *c = f.findChild<QWidget *>(name);
        ASSERT_TRUE(c) << name;
    }
    EXPECT_EQ(f.options().edtTitle->accessibleName(), "主标题：");
    EXPECT_EQ(f.options().edtPersonList->accessibleName(), "抽奖名单：");
    EXPECT_EQ(f.classEditor().btnAddClass->accessibleName(), "增加新奖项");
    EXPECT_EQ(f.options().btnPersonList->accessibleName(), "导入或者生成抽奖号码");

    // Tab from the start button visits every focusable control once.
    QSet<QWidget *> visited;
    QWidget *at = f.btnStart;
    for (int i = 0; i < focusable.size(); ++i) {
        visited.insert(at);
        at = at->nextInFocusChain();
        while (at && (!focusable.contains(at)))
            at = at->nextInFocusChain();
    }
    for (QWidget *c : focusable)
        EXPECT_TRUE(visited.contains(c)) << "not reached by Tab: " << c->objectName().toStdString();

    const QRect inside = f.rect();
    for (QWidget *c : f.findChildren<QWidget *>()) {
        if (!c->isVisibleTo(&f))
            continue;
        const QRect r(c->mapTo(&f, QPoint(0, 0)), c->size());
        EXPECT_TRUE(inside.contains(r)) << c->objectName().toStdString() << " outside the window";
        if (qobject_cast<QLabel *>(c) || qobject_cast<QAbstractButton *>(c)) {
            const QSize need = c->minimumSizeHint().isValid() ? c->sizeHint() : QSize();
            if (qobject_cast<QLabel *>(c) && static_cast<QLabel *>(c)->pixmap().isNull() == false)
                continue;
            EXPECT_GE(c->width(), need.width())
                << "clipped: " << c->objectName().toStdString() << " " << c->property("text").toString().toStdString();
        }
    }
    const QByteArray shots = qgetenv("CLWIN_SCREENSHOTS");
    if (!shots.isEmpty()) {
        f.grab().save(QString::fromLocal8Bit(shots) + "/mainwin.png");
        Dialogs::setModalHandler([&](QDialog *d) {
            d->show();
            QApplication::processEvents();
            d->grab().save(QString::fromLocal8Bit(shots) + "/about.png");
            return 0;
        });
        f.btnAbout->click();
    }
}

// The commands that open the other windows, and the key preview for the preset files.
TEST_F(MainWindow, OpensViewerAndEntrantListAndSwitchesPresetFiles)
{
    TfrmWin &f = window();
    const QString folder = st->folder.path();

    QStringList opened;
    Dialogs::setModalHandler([&](QDialog *d) {
        opened << d->windowTitle();
        if (auto *pl = qobject_cast<TfrmPersonList *>(d)) {
            pl->seMin->setValue(1);
            pl->seMax->setValue(3);
            pl->btnGenerate->click();
            pl->btnOK->click();
            return pl->result();
        }
        return int(QDialog::Rejected);
    });
    f.btnView->click();
    f.options().btnPersonList->click();
    EXPECT_EQ(opened, (QStringList{"查看抽奖结果", "抽奖号码选择"}));
    EXPECT_EQ(f.options().edtPersonList->text(), folder + "1/pl.txt");
    EXPECT_EQ(f.activity.s.personList, folder + "1/pl.txt");
    EXPECT_EQ(testutil::readFile(folder + "1/pl.txt"), "1\r\n2\r\n3\r\n");

    // F6 on activity 2 makes bingo2.txt a copy of tmp2.txt; the focused field still gets the key.
    switchTo(1);
    ASSERT_TRUE(testutil::writeFile(folder + "tmp2.txt", "[一等奖]\r\n7\r\n"));
    ASSERT_TRUE(testutil::writeFile(folder + "tmp.txt", "shared"));
    int reached = 0;
    struct Counter : QObject {
        int *n;
        explicit Counter(int *c) : n(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_F6)
                ++*n;
            return false;
        }
    } counter(&reached);
    f.options().edtTitle->installEventFilter(&counter);
    f.options().edtTitle->setFocus();
    QTest::keyClick(f.options().edtTitle, Qt::Key_F6);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(testutil::readFile(folder + "bingo2.txt"), "[一等奖]\r\n7\r\n");
    EXPECT_TRUE(QFile::exists(folder + "tmp2.txt"));
    EXPECT_FALSE(QFile::exists(folder + "bingo.txt")); // shared files only on activity 1

    // F3 on activity 2 wipes its own files only; on activity 1 the shared ones too.
    QApplication::processEvents();
    QTest::keyClick(f.options().edtTitle, Qt::Key_F3);
    EXPECT_FALSE(QFile::exists(folder + "bingo2.txt"));
    EXPECT_FALSE(QFile::exists(folder + "tmp2.txt"));
    EXPECT_TRUE(QFile::exists(folder + "tmp.txt"));
    switchTo(0);
    QApplication::processEvents();
    QTest::keyClick(f.options().edtTitle, Qt::Key_F3);
    EXPECT_FALSE(QFile::exists(folder + "tmp.txt"));
    // Typing still works around the keys.
    f.options().edtTitle->clear();
    QTest::keyClicks(f.options().edtTitle, "ab");
    EXPECT_EQ(f.options().edtTitle->text(), "ab");
}

// A save that cannot be written is said, and nothing the organiser typed is dropped.
TEST_F(MainWindow, ASaveThatFailsSaysSoAndKeepsTheEditsOnScreen)
{
    TfrmWin &f = window();
    addClasses(1);
    f.options().edtTitle->setText("新的标题");
    ASSERT_TRUE(exec("create trigger full before insert on w_bingoclass begin select raise(abort, 'disk full'); end"));
    Dialogs::clearShown();
    switchTo(1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "错误");
    EXPECT_TRUE(messages()[0].text.contains("disk full"));
    // Still on the activity with the edits, which the database does not have yet.
    EXPECT_EQ(f.tc->currentIndex(), 0);
    EXPECT_EQ(f.options().edtTitle->text(), "新的标题");
    EXPECT_EQ(classNames().size(), 1);
    EXPECT_EQ(text("select title from w_bingo where id=1"), "年会幸运大抽奖");

    // Closing asks before the edits are lost; "No" keeps the window open.
    Dialogs::clearShown();
    Dialogs::queueAnswer(QMessageBox::Ok);
    Dialogs::queueAnswer(QMessageBox::No);
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.db_tv.connected());
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages()[1].caption, "确认");

    // Once the database takes it again, the same edits are saved.
    ASSERT_TRUE(exec("drop trigger full"));
    roundTrip();
    EXPECT_EQ(text("select title from w_bingo where id=1"), "新的标题");
    EXPECT_EQ(f.options().edtTitle->text(), "新的标题");
}

// The results viewer deletes the run in progress: the activity has no run any more.
TEST_F(MainWindow, DeletingTheRunInProgressInTheViewerLeavesNoRun)
{
    startRun(1, 0, 1);
    TfrmWin &f = window();
    ASSERT_EQ(f.btnStart->text(), "继续当前抽奖");
    Dialogs::setModalHandler([](QDialog *d) {
        if (auto *v = qobject_cast<Tfrmview *>(d)) {
            Dialogs::queueAnswer(QMessageBox::Yes);
            v->btnDel->click();
        }
        return int(QDialog::Rejected);
    });
    f.btnView->click();
    EXPECT_EQ(count("select count(*) from w_run"), 0);
    EXPECT_EQ(f.activity.CurClass, -1);
    EXPECT_EQ(f.lblState->text(), "当前尚未开始抽奖");
    EXPECT_EQ(f.btnStart->text(), "开始当前抽奖");
}

} // namespace

// A winner voided in the results viewer: the state band shows the run where it now stands.
TEST_F(MainWindow, VoidingInTheViewerMovesTheStateBandBack)
{
    ASSERT_TRUE(exec("insert into w_bingoclass(mid,classid,ClassName,TotalNum,ScreenNum) values(1,0,'一等奖',2,1)"));
    startRun(1, 0, 1);
    TfrmWin &f = window();
    Dialogs::setModalHandler([](QDialog *d) {
        if (auto *v = qobject_cast<Tfrmview *>(d)) {
            v->sg->setCurrentIndex(v->sg->model()->index(0, 2));
            Dialogs::queueAnswer(QMessageBox::Yes);
            v->btnVoid->click();
        }
        return int(QDialog::Rejected);
    });
    f.btnView->click();
    EXPECT_EQ(count("select count(*) from w_void"), 1);
    EXPECT_EQ(count("select curbingonum from w_run"), 0);
    EXPECT_EQ(f.activity.CurBingoNum, 0);
    EXPECT_EQ(f.lblState->text(), "抽奖中...,当前奖项:\"一等奖\",已抽出0人");
    EXPECT_EQ(f.btnStart->text(), "继续当前抽奖");
}

// "导出活动" and "导入活动": the file dialogs, the question before replacing the shown activity,
// the refusal during a run, and what the window shows afterwards.
TEST_F(MainWindow, ExportAndImportAskAndTellThroughTheDialogs)
{
    TfrmWin &f = window();
    addClasses(2);
    f.options().edtTitle->setText(QStringLiteral("公司年会"));
    QTemporaryDir out;
    const QString zip = out.filePath("年会.zip");

    Dialogs::clearShown();
    Dialogs::queueFileName(zip);
    f.btnExport->click();
    ASSERT_TRUE(QFileInfo::exists(zip));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "导出活动");
    EXPECT_TRUE(messages()[0].text.contains("像保管数据库一样保管")) << messages()[0].text.toStdString();

    switchTo(1);
    const QString before = f.activity.s.title;
    Dialogs::clearShown();
    Dialogs::queueFileName(zip);
    Dialogs::queueAnswer(QMessageBox::No);
    f.btnImport->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "确认");
    EXPECT_EQ(f.activity.s.title, before);
    EXPECT_EQ(text("select title from w_bingo where id=2"), before);

    Dialogs::clearShown();
    Dialogs::queueFileName(zip);
    Dialogs::queueAnswer(QMessageBox::Yes);
    f.btnImport->click();
    EXPECT_EQ(f.activity.s.title, "公司年会");
    EXPECT_EQ(f.options().edtTitle->text(), "公司年会");
    EXPECT_EQ(classNames().size(), 2);
    EXPECT_EQ(messages().last().caption, "导入活动");

    // A damaged file: refused, said so, nothing changed.
    const QString broken = out.filePath("broken.zip");
    ASSERT_TRUE(testutil::writeFile(broken, testutil::readFile(zip).left(100)));
    switchTo(2);
    const QString third = f.activity.s.title;
    Dialogs::clearShown();
    Dialogs::queueFileName(broken);
    Dialogs::queueAnswer(QMessageBox::Yes);
    f.btnImport->click();
    EXPECT_EQ(messages().last().caption, "错误");
    EXPECT_TRUE(messages().last().text.contains("什么都没有改变")) << messages().last().text.toStdString();
    EXPECT_EQ(text("select title from w_bingo where id=3"), third);

    // During a run nothing is asked: the import is refused at once.
    startRun(3, 1, 1);
    f.reloadCurrentActivity();
    Dialogs::clearShown();
    f.btnImport->click();
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(messages()[0].text, QString::fromUtf8(transfer::kRunInProgressText));
}
