// The main window driven as an organiser uses it: the choosers and dialogs, saving, the results
// viewer, and moving an activity.
#include "MainWindowFixture.h"

using namespace configtest;

namespace
{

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
