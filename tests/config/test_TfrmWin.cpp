// The main window driven as an organiser uses it: offscreen, every dialog scripted. Its settings,
// the activities' tabs and the class list.
#include "MainWindowFixture.h"

#include "config/ScopeEditor.h"
#include "entrants/LineMemory.h"
#include "entrants/ListColumns.h"
#include "platform/Ansi.h"

using namespace configtest;

namespace
{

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

// A crash while preparing activity 3 must not look like lost work: the next start opens on the
// activity last edited. A tab only looked at does not count; a run in progress comes first.
TEST_F(MainWindow, RestartOpensOnTheActivityLastEdited)
{
    switchTo(2);
    QTest::keyClicks(window().options().edtTitle, "3");
    switchTo(4); // only looked at
    w.reset();   // no save at close is needed for this: the edit itself was remembered
    EXPECT_EQ(window().currentActivityId(), 3);
    EXPECT_TRUE(window().options().edtTitle->text().endsWith("3"));

    ASSERT_TRUE(exec("insert into w_bingoclass(mid,classid,classname,TotalNum,ScreenNum) values(5,0,'一等奖',5,1)"));
    startRun(5, 0, 1);
    w.reset();
    EXPECT_EQ(window().currentActivityId(), 5);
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
    // Prize and description start empty: nothing stands in for them on the run screen.
    EXPECT_EQ(r.Prize, "");
    EXPECT_EQ(r.MemoPrize, "");
    EXPECT_EQ(r.TotalNum, 10);
    EXPECT_EQ(r.ScreenNum, 5);
    EXPECT_EQ(r.Cols, 0);
    EXPECT_EQ(r.ClassFont, "134,幼圆,16777215,24,0,0,0,0");
    EXPECT_EQ(r.classNamefont, "134,幼圆,16777215,24,0,0,0,0");
    EXPECT_EQ(r.showPicName, 1);
    EXPECT_EQ(f.classEditor().seTotalNum->value(), 10);
    EXPECT_EQ(f.classEditor().edtPrize->text(), "");
    EXPECT_EQ(f.classEditor().edtPrize->placeholderText(), "奖品");

    // Each new class goes above the selected one: added in the order 三、二、一等奖, they stand as
    // written and are drawn from the bottom up.
    f.classEditor().btnAddClass->click();
    f.classEditor().btnAddClass->click();
    EXPECT_EQ(classNames(), QStringList({"新奖项2", "新奖项1", "新奖项"}));
    EXPECT_EQ(f.selectedClass(), 0);
    EXPECT_EQ(f.classEditor().lblDrawOrder->text(), "抽奖顺序：1 新奖项 → 2 新奖项1 → 3 新奖项2");
    // A freed name is taken again, above the selected class.
    selectRow(1);
    f.classEditor().edtClassname->setText("幸运奖");
    EXPECT_EQ(f.classEditor().tvClass->item(1)->text(), "幸运奖");
    EXPECT_EQ(f.classEditor().lblClassName->text(), "幸\n运\n奖\n");
    EXPECT_EQ(f.classEditor().lblDrawOrder->text(), "抽奖顺序：1 新奖项 → 2 幸运奖 → 3 新奖项2");
    f.classEditor().btnAddClass->click();
    EXPECT_EQ(classNames(), QStringList({"新奖项2", "新奖项1", "幸运奖", "新奖项"}));
    EXPECT_EQ(f.selectedClass(), 1);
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

// Mid-run, 30 of 100 drawn: typing 5 (meaning 50) must never reach the class, and leaving the
// field at 5 is refused and put back, so no save and no "继续当前抽奖" can end the draw with it.
TEST_F(MainWindow, AClassTotalBelowTheWinnersDrawnIsRefusedDuringARun)
{
    TfrmWin &f = window();
    addClasses(2);
    f.classEditor().seTotalNum->setValue(100);
    roundTrip();
    startRun(1, 1, 30);
    f.reloadCurrentActivity();
    ASSERT_EQ(f.activity.CurBingoNum, 30);
    selectRow(1);
    ASSERT_EQ(f.classEditor().seTotalNum->value(), 100);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    SpinEdit *total = f.classEditor().seTotalNum;
    const auto typeTotal = [&](const char *digits) {
        total->setFocus();
        total->selectAll();
        QTest::keyClicks(total, digits);
    };

    Dialogs::clearShown();
    typeTotal("5");
    EXPECT_EQ(f.activity.classes[1].rec.TotalNum, 100); // held back while typed
    EXPECT_FALSE(total->styleSheet().isEmpty());        // and shown as too low
    QTest::keyClicks(total, "0");
    EXPECT_EQ(f.activity.classes[1].rec.TotalNum, 50);
    EXPECT_TRUE(total->styleSheet().isEmpty());
    f.classEditor().edtPrize->setFocus();
    EXPECT_TRUE(messages().isEmpty());

    typeTotal("5");
    f.classEditor().edtPrize->setFocus();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, "警告");
    EXPECT_EQ(messages()[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(messages()[0].text, QString::fromUtf8(classlist::kTotalBelowDrawn).arg(30));
    EXPECT_EQ(total->value(), 50);
    EXPECT_EQ(f.activity.classes[1].rec.TotalNum, 50);
    roundTrip();
    EXPECT_EQ(count("select TotalNum from w_bingoclass where mid=1 and classid=1"), 50);
    EXPECT_EQ(f.activity.CurClass, 1);

    // Raising stays free, as the tips promise; without a run any number goes.
    selectRow(1);
    typeTotal("120");
    EXPECT_EQ(f.activity.classes[1].rec.TotalNum, 120);
    f.classEditor().edtPrize->setFocus();
    Dialogs::queueAnswer(QMessageBox::Yes);
    f.btnClear->click();
    ASSERT_EQ(f.activity.CurClass, -1);
    selectRow(1);
    typeTotal("5");
    EXPECT_EQ(f.activity.classes[1].rec.TotalNum, 5);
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

TEST_F(MainWindow, ClassScopeIsChosenAndCountedInTheEditor)
{
    const QString list = st->folder.file("names.txt");
    ASSERT_TRUE(testutil::writeFile(list, platform::toAnsi("张三\r\n李四\r\n王五\r\n𠀀 六\r\n")));
    ASSERT_TRUE(listcolumns::write(
        list, {{"部门"}, {{"张三", "销售部"}, {"李四", "管理层"}, {"王五", "研发部"}, {"𠀀 六", "管理层"}}}, nullptr));
    const QString sub = st->folder.file("三等奖.txt");
    ASSERT_TRUE(testutil::writeFile(sub, platform::toAnsi("王五\r\n赵七\r\n")));
    TfrmWin &f = window();
    f.activity.s.personList = list;
    f.showActivity();
    addClasses(2);
    selectRow(0);
    ScopeEditor &e = *f.classEditor().scope;
    EXPECT_EQ(e.lblScopeCount->text(), "本奖项从全部名单中抽取");
    EXPECT_FALSE(e.cbScopeColumn->isVisibleTo(&e));

    e.cbScope->setCurrentIndex(int(entrants::EligibilityRule::Kind::ColumnNotIn));
    EXPECT_EQ(e.cbScopeColumn->currentText(), "部门");
    ASSERT_EQ(e.lstScopeValues->count(), 3);
    e.btnScopeValues->click();
    EXPECT_TRUE(e.lstScopeValues->isVisible()) << "the values open below their button";
    e.lstScopeValues->item(1)->setCheckState(Qt::Checked); // 管理层
    e.lstScopeValues->hide();
    EXPECT_TRUE(e.btnScopeValues->text().startsWith("管理层"));
    EXPECT_EQ(e.lblScopeCount->text(), "本奖项可抽 2 / 4 人：部门 不是 管理层");
    EXPECT_EQ(entrants::EligibilityRule::fromStored(f.activity.classes[0].rec.Scope).text(), "部门 不是 管理层");

    // A list file of the class's own: the line that is no entrant is named.
    selectRow(1);
    e.cbScope->setCurrentIndex(int(entrants::EligibilityRule::Kind::SubList));
    Dialogs::queueFileName(sub);
    e.btnScopeFile->click();
    EXPECT_TRUE(e.lblScopeCount->text().startsWith("本奖项可抽 1 / 4 人：名单文件 三等奖.txt"));
    EXPECT_TRUE(e.lblScopeCount->text().contains("1 行不在抽奖名单中：赵七")) << e.lblScopeCount->text().toStdString();

    // The rules survive a tab switch, and the editor shows each class's own.
    roundTrip();
    selectRow(0);
    EXPECT_EQ(e.lblScopeCount->text(), "本奖项可抽 2 / 4 人：部门 不是 管理层");
    ASSERT_EQ(f.activity.classes.size(), 2);
    EXPECT_EQ(entrants::EligibilityRule::fromStored(f.activity.classes[1].rec.Scope).subList, sub);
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

    // Once the hall's value was typed, the question says what clearing does to later proofs.
    ASSERT_TRUE(exec("update w_run set typed='5' where id=" + run));
    Dialogs::clearShown();
    Dialogs::queueAnswer(QMessageBox::No);
    f.btnClear->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].text.contains("之后各轮抽奖的核对都不会通过")) << messages()[0].text.toStdString();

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

} // namespace

TEST_F(MainWindow, ALongListShownAsTheNextOneHasItsMemoryMadeReady)
{
    namespace bigmem = entrants::bigmem;
    bigmem::dropReady();
    TfrmWin &f = window();
    QTemporaryDir dir;
    const QString shortList = dir.filePath("short.txt"), longList = dir.filePath("long.txt");
    {
        QFile s(shortList), l(longList);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly) && l.open(QIODevice::WriteOnly));
        s.write("zhang san\r\nli si\r\n");
        QByteArray lines;
        for (int i = 0; i < 1'500'000; ++i)
            lines += QByteArray::number(13800000000LL + i) + "\r\n";
        l.write(lines); // about 19 MB
    }
    f.options().edtPersonList->setText(shortList);
    QTest::qWait(300);
    EXPECT_EQ(bigmem::readyBytes(), 0u) << "a short list needs nothing made ready";
    f.options().edtPersonList->setText(longList);
    // On a thread that runs only when a core is idle: under a busy test run that can take a while.
    ASSERT_TRUE(QTest::qWaitFor([] { return bigmem::readyBytes() > 0; }, 120000));
    EXPECT_GE(bigmem::readyBytes(), size_t(QFileInfo(longList).size())) << "at least the list's own bytes";
    bigmem::dropReady();
}
