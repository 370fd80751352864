// The run window's layout: what the audience sees where, on which screen, and text that fits.
// Driven offscreen with the same fixture as the draw's tests.
#include "RunWindowFixture.h"

using namespace runwindowtest;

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
    // The sizes are those of a 768-pixel screen, here times 1080/768: the title's top 20 -> 28,
    // the button 251 x 52 -> 353 x 73 at 35 -> 49 from the bottom, gaps 20 -> 28, 3 -> 4, the
    // list at 11 -> 15 and 136 -> 191 wide, the prize panel 265 -> 373 wide.
    const QSize t = w->lbltitle->size();
    const QSize s = w->lblSubtitle->size();
    EXPECT_GT(t.width(), 0);
    EXPECT_EQ(w->lbltitle->pos(), QPoint((1920 - t.width()) / 2, 28));
    EXPECT_EQ(w->lblSubtitle->pos(), QPoint((1920 - t.width()) / 2 + t.width() / 3, 28 + t.height() * 6 / 5));
    EXPECT_EQ(w->btnStart->geometry(), QRect(783, 958, 353, 73));
    EXPECT_EQ(w->btnStart->font().pixelSize(), 49);
    const int top = 28 + t.height() * 6 / 5 + 2 * s.height();
    EXPECT_EQ(w->pnlList->geometry(), QRect(15, top, 191, 958 - top - 28));
    EXPECT_EQ(w->pnlPrize->geometry(), QRect(1519, top, 373, 958 - top - 28));
    EXPECT_EQ(w->pnlClass->geometry(), QRect(210, top, 1305, 958 - top - 28));
    EXPECT_EQ(w->bkimg->geometry(), w->rect());
    // Fonts follow the height too: the title's 36 points are 48 pixels on a 768 screen.
    EXPECT_EQ(w->lbltitle->font().pixelSize(), 68);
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
    EXPECT_EQ(w->lblTotalNum->text(), "4");
    EXPECT_EQ(w->lblCurbingonum->text(), "0");
    // Captions in a column, each value right of the widest caption on its row, inside the panel.
    const int prizeWidth = w->pnlPrize->width();
    const std::pair<QLabel *, QLabel *> rows[] = {{w->lblCaptionClass, w->lblClassName2},
                                                  {w->lblCaptionTotal, w->lblTotalNum},
                                                  {w->lblCaptionDrawn, w->lblCurbingonum}};
    int below = 0;
    for (const auto &[caption, value] : rows) {
        EXPECT_EQ(caption->x(), w->lblCaptionClass->x());
        EXPECT_GE(caption->y(), below);
        EXPECT_GE(value->x(), caption->x() + caption->width());
        EXPECT_LE(value->x() + value->width(), prizeWidth);
        below = caption->y() + caption->height();
    }
    // The prize and its description centred under the counts, the picture under them.
    EXPECT_EQ(w->lblPrize->text(), "平板电脑");
    EXPECT_EQ(w->lblPrize->x(), (prizeWidth - w->lblPrize->width()) / 2);
    EXPECT_GE(w->lblPrize->y(), below);
    EXPECT_EQ(w->lblMemoPrize->text(), "价值3000元\n品牌随机");
    EXPECT_EQ(w->lblMemoPrize->x(), (prizeWidth - w->lblMemoPrize->width()) / 2);
    EXPECT_GE(w->lblMemoPrize->y(), w->lblPrize->y() + w->lblPrize->height());
    EXPECT_FALSE(w->imgpic->isHidden());
    EXPECT_EQ(w->imgpic->geometry(),
              QRect((prizeWidth - 120) / 2, w->lblMemoPrize->y() + w->lblMemoPrize->height() + 10, 120,
                    80)); // its own size on a 768 screen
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

// The prize panel is read from the back of the hall and photographed: at least a thirtieth of the
// screen's height, light ink on a darkened band, on every screen; an empty field shows nothing.
TEST_F(RunWindow, PrizePanelIsLargeAndLightOnEveryScreenAndEmptyFieldsShowNothing)
{
    setClasses({{"一等奖", 1, 1}, {"二等奖", 4, 2}});
    act.classes[1].rec.Prize = "平板电脑";
    act.classes[1].rec.MemoPrize = "价值3000元";
    writeEntrants(10);
    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080), QSize(3840, 2160)}) {
        SCOPED_TRACE(screen.height());
        open(screen.width(), screen.height());
        for (QLabel *l : {(QLabel *)w->lblCaptionClass, (QLabel *)w->lblCaptionTotal, (QLabel *)w->lblCaptionDrawn,
                          (QLabel *)w->lblClassName2, (QLabel *)w->lblTotalNum, (QLabel *)w->lblCurbingonum,
                          (QLabel *)w->lblPrize, (QLabel *)w->lblMemoPrize}) {
            SCOPED_TRACE(l->objectName().toStdString());
            EXPECT_FALSE(l->isHidden());
            EXPECT_GE(l->font().pixelSize() * 30, screen.height());
            EXPECT_GE(qGray(l->palette().color(QPalette::WindowText).rgb()), 180);
        }
        // The same picture on every screen: the panel is the same share of the width's room.
        EXPECT_NEAR(double(w->pnlPrize->width()) / screen.height(), 265.0 / 768, 0.002);
        w->close();
    }

    // A class whose prize and description were left empty: nothing in their place.
    act.classes[1].rec.Prize.clear();
    act.classes[1].rec.MemoPrize.clear();
    open();
    EXPECT_TRUE(w->lblPrize->isHidden());
    EXPECT_TRUE(w->lblMemoPrize->isHidden());
}

// The band behind the panel's text darkens whatever picture lies under it.
TEST_F(RunWindow, PrizePanelTextStandsOutOnAWhitePicture)
{
    setClasses({{"一等奖", 1, 1}});
    act.classes[0].rec.Prize = "笔记本电脑";
    writeEntrants(3);
    QImage white(64, 48, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(store.folder.file("white.png")));
    act.s.bkImg = store.folder.file("white.png");
    open(1920, 1080);
    const QImage shot = w->grab().toImage();
    // Under the prize's line: its lightest and darkest pixels lie far apart in lightness.
    const QRect line(w->pnlPrize->mapTo(w.get(), w->lblPrize->pos()), w->lblPrize->size());
    int lightest = 0, darkest = 255;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        for (int x = line.left(); x <= line.right(); ++x) {
            const int l = QColor(shot.pixel(x, y)).lightness();
            lightest = std::max(lightest, l);
            darkest = std::min(darkest, l);
        }
    }
    EXPECT_GE(lightest - darkest, 120);
    // Away from the text, the band itself is darker than the picture.
    EXPECT_LT(QColor(shot.pixel(w->pnlPrize->x() + 4, w->pnlPrize->y() + w->lblPrize->y())).lightness(), 200);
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

    // Far too many: never below a readable size; each entrant is then cut at its end, keeping its
    // ticket number whole, so the rows fit the panel.
    QString many;
    for (int i = 0; i < 4; ++i) {
        for (int col = 0; col < 3; ++col)
            many += QString::number(1071000000 + 3 * i + col) + " " + longName + (col < 2 ? "    " : "\n\r");
    }
    w->showScreenText(many);
    run::RaisedLabel *cut = w->shownScreenLabel();
    EXPECT_EQ(cut->font().pixelSize(), run::kMinReadablePixels);
    EXPECT_LE(cut->width(), w->pnlClass->width());
    const QStringList rows = cut->text().split('\n');
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QStringList entries = rows[i].split("    ");
        ASSERT_EQ(entries.size(), 3);
        for (int col = 0; col < 3; ++col) {
            EXPECT_TRUE(entries[col].startsWith(QString::number(1071000000 + 3 * i + col) + " "))
                << entries[col].toStdString();
            EXPECT_TRUE(entries[col].endsWith(QChar(0x2026))) << entries[col].toStdString();
        }
    }
    w->close();

    // Short texts keep the sizes the settings give.
    act.s.title = QString::fromUtf8("年会抽奖");
    act.classes[0].text = QString::fromUtf8("一等奖");
    open(1024, 768);
    EXPECT_EQ(w->lbltitle->font().pixelSize(), configuredTitle);
    w->showScreenText("p1\n\rp2\n\r");
    EXPECT_EQ(w->shownScreenLabel()->font().pixelSize(), configuredScreen);
}

