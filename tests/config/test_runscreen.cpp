// The main window's choice of the screen the draw is shown on, kept as RunScreen in win.ini.
#include "TestUtil.h"
#include "config/RunScreenChoice.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

using runscreen::Item;
using runscreen::Screen;

namespace
{

QStringList captions(const QVector<Item> &items)
{
    QStringList out;
    for (const Item &i : items)
        out << i.caption + "=" + i.value;
    return out;
}

} // namespace

TEST(RunScreenItems, MainWindowFirstThenScreensByNameAndSize)
{
    const QVector<Screen> two = {{"eDP-1", {1920, 1080}}, {"HDMI-1", {1024, 768}}};
    const struct {
        QVector<Screen> screens;
        QString stored;
        QStringList items;
        int current;
    } cases[] = {
        {two, "", {"主窗口所在屏幕=", "eDP-1（1920×1080）=eDP-1", "HDMI-1（1024×768）=HDMI-1"}, 0},
        {two, "0", {"主窗口所在屏幕=", "eDP-1（1920×1080）=eDP-1", "HDMI-1（1024×768）=HDMI-1"}, 0},
        {two, "hdmi-1", {"主窗口所在屏幕=", "eDP-1（1920×1080）=eDP-1", "HDMI-1（1024×768）=HDMI-1"}, 2},
        {two, "2", {"主窗口所在屏幕=", "eDP-1（1920×1080）=eDP-1", "HDMI-1（1024×768）=HDMI-1"}, 2},
        // The projector is unplugged for a moment: the choice stays, marked.
        {{two[0]}, "HDMI-1", {"主窗口所在屏幕=", "eDP-1（1920×1080）=eDP-1", "HDMI-1（未连接）=HDMI-1"}, 2},
        {{two[0]}, "3", {"主窗口所在屏幕=", "eDP-1（1920×1080）=eDP-1", "屏幕3（未连接）=3"}, 2},
        // Names that do not tell screens apart are stored as numbers.
        {{{"", {800, 600}}, {"VGA", {640, 480}}, {"VGA", {1280, 720}}},
         "",
         {"主窗口所在屏幕=", "屏幕1（800×600）=1", "屏幕2（640×480）=2", "屏幕3（1280×720）=3"},
         0},
    };
    for (const auto &c : cases) {
        int current = -1;
        const QVector<Item> items = runscreen::items(c.screens, c.stored, &current);
        EXPECT_EQ(captions(items), c.items) << c.stored.toStdString();
        EXPECT_EQ(current, c.current) << c.stored.toStdString();
    }
}

// Asked before a draw only with a second screen and nothing there named: a new laptop, or a
// screen of the laptop an activity came from. The laptop's own screen is named as such.
TEST(RunScreenItems, TheProjectorIsAskedForWhenNoConnectedScreenIsNamed)
{
    const QVector<Screen> two = {{"eDP-1", {1920, 1080}}, {"HDMI-1", {1024, 768}}};
    const struct {
        QVector<Screen> screens;
        QString stored;
        bool ask;
    } cases[] = {
        {two, "", true},   {two, "  ", true},     {two, "HDMI-9", true},
        {two, "3", true},  {two, "0", false},     {two, "hdmi-1", false},
        {two, "1", false}, {{two[0]}, "", false}, {{two[0]}, "HDMI-9", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(runscreen::mustAsk(c.screens, c.stored), c.ask) << c.stored.toStdString() << " " << c.screens.size();

    int suggested = -1;
    EXPECT_EQ(captions(runscreen::askItems(two, 0, 0, &suggested)),
              QStringList({"笔记本屏幕 1920×1080（eDP-1，主屏幕）=eDP-1", "投影/外接屏幕 1024×768（HDMI-1）=HDMI-1"}));
    EXPECT_EQ(suggested, 1);
    // The main window on the second screen, which the system calls primary.
    EXPECT_EQ(captions(runscreen::askItems(two, 1, 1, &suggested)),
              QStringList({"投影/外接屏幕 1920×1080（eDP-1）=eDP-1", "笔记本屏幕 1024×768（HDMI-1，主屏幕）=HDMI-1"}));
    EXPECT_EQ(suggested, 0);
}

TEST(RunScreenChoiceWidget, ChoosingWritesWinIniAndReopeningShowsIt)
{
    testutil::TempProgramFolder folder(false);
    Dialogs::setScripted(true);
    const QString ini = folder.file("win.ini");
    ASSERT_TRUE(testutil::writeFile(ini, "[clwin]\r\nLiveupdate=liveupdate1.exe\r\n"));
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);

    RunScreenChoice choice;
    ASSERT_EQ(choice.cbRunScreen->count(), QGuiApplication::screens().size() + 1);
    EXPECT_EQ(choice.cbRunScreen->itemText(0), "主窗口所在屏幕");
    EXPECT_EQ(choice.cbRunScreen->currentIndex(), 0);
    EXPECT_EQ(choice.cbRunScreen->accessibleName(), "抽奖画面显示在：");
    EXPECT_TRUE(choice.cbRunScreen->itemText(1).contains(QString::number(screen->geometry().width())));

    choice.cbRunScreen->setCurrentIndex(1);
    EXPECT_FALSE(platform::IniFile(ini).readString("clwin", "RunScreen").isEmpty());
    EXPECT_EQ(platform::IniFile(ini).readString("clwin", "Liveupdate"), "liveupdate1.exe");
    RunScreenChoice reopened;
    EXPECT_EQ(reopened.cbRunScreen->currentIndex(), 1);

    // Back to the main window's screen: kept as chosen ("0"), the other settings stay.
    choice.cbRunScreen->setCurrentIndex(0);
    EXPECT_EQ(platform::IniFile(ini).readString("clwin", "RunScreen"), "0");
    EXPECT_EQ(platform::IniFile(ini).readString("clwin", "Liveupdate"), "liveupdate1.exe");
    EXPECT_TRUE(Dialogs::shown().isEmpty());

    // A program folder that cannot be written: said so, and the choice shows what is stored.
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QDir().mkpath(ini));
    choice.cbRunScreen->setCurrentIndex(1);
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown().first().caption, "提示");
    EXPECT_EQ(choice.cbRunScreen->currentIndex(), 0);
    Dialogs::clearShown();
    Dialogs::setScripted(false);
}
