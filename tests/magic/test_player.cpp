#include "MagicTestUtil.h"
#include "run/EngineRig.h"

#include "magic/TfrmMagic.h"
#include "magic/TfrmMagicset.h"
#include "magic/WarmPlayer.h"
#include "platform/Dialogs.h"
#include "run/TfrmRun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

using namespace magic;

namespace {

// A cold player needs a few seconds on a busy machine; nothing here waits that long once warm.
constexpr int kFirstFrameTimeoutMs = 20000;

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

// What the window's client area shows: the browser sits 5 pixels up and left of it.
QImage clientImage(TfrmMagic *f)
{
    const QImage b = f->WebBrowser1->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return b.copy(5, 5, 400, 400);
}

// What the user sees: the client area where the window's shape lets it through.
QImage visibleImage(TfrmMagic *f)
{
    const QImage client = clientImage(f);
    QImage img(client.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    if (!f->mask().isEmpty())
        p.setClipRegion(f->mask());
    p.drawImage(0, 0, client);
    return img;
}

QRect redBox(const QImage &img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (isRed(line[x]))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Polls at a pace that leaves the browser time to work.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(40);
    }
    return true;
}

QRect waitForRed(TfrmMagic *f, int timeoutMs = kFirstFrameTimeoutMs)
{
    QRect box;
    return waitUntil([&] {
        box = redBox(visibleImage(f));
        return !box.isEmpty();
    }, timeoutMs) ? box : QRect();
}

// Runs `probe` inside the animation window's modal loop; returns when ShowWinningAnimation has.
void showWhile(const QString &name, const std::function<void(TfrmMagic *)> &probe)
{
    QTimer::singleShot(0, qApp, [&] {
        TfrmMagic *f = TfrmMagic::current();
        ASSERT_NE(f, nullptr);
        probe(f);
    });
    ShowWinningAnimation(nullptr, name);
}

QWidget *browserInside(TfrmMagic *f)
{
    for (QWidget *w : f->WebBrowser1->findChildren<QWidget *>())
        if (w->isVisible())
            return w;
    return nullptr;
}

void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class Player : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new testutil::TempProgramFolder(false);
        WarmPlayer::setRuffleFolder(testutil::appDir() + "ruffle/");
        magictest::addMovie("red", magictest::redSquareMovie(), "0");
        magictest::addMovie("slide", magictest::slidingSquareMovie(), "60000");
    }
    static void TearDownTestSuite()
    {
        WarmPlayer::shutDown();
        delete s_folder;
        s_folder = nullptr;
    }
    static testutil::TempProgramFolder *s_folder;
};
testutil::TempProgramFolder *Player::s_folder = nullptr;

} // namespace

TEST_F(Player, StillMovieLandsWhereItIsPutAndOnlyItIsSolid)
{
    bool probed = false;
    showWhile("red", [&](TfrmMagic *f) {
        probed = true;
        EXPECT_EQ(f->size(), QSize(400, 400));
        EXPECT_EQ(f->WebBrowser1->geometry(), QRect(-5, -5, 400, 400));
        EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(f->isModal());
        // A duration of 0 would hold the draw for ever: the window closes after 30 s at most.
        EXPECT_TRUE(f->Timer1->isActive());
        EXPECT_EQ(f->Timer1->interval(), 30000);

        // The stage (100,100)-(200,200) shows through the page's 8-pixel margin, less the
        // browser's 5-pixel offset.
        const QRect box = waitForRed(f);
        EXPECT_NEAR(box.left(), 103, 1);
        EXPECT_NEAR(box.top(), 103, 1);
        EXPECT_NEAR(box.right(), 202, 1);
        EXPECT_NEAR(box.bottom(), 202, 1);

        // White is see-through: the window's shape is the square alone.
        f->updateShape();
        EXPECT_TRUE(f->mask().contains(QPoint(150, 150)));
        EXPECT_TRUE(f->mask().contains(QPoint(105, 200)));
        EXPECT_FALSE(f->mask().contains(QPoint(50, 50)));
        EXPECT_FALSE(f->mask().contains(QPoint(300, 150)));

        // A right click on the movie opens the menu, not the page's.
        QWidget *inner = browserInside(f);
        ASSERT_NE(inner, nullptr);
        send(inner, QEvent::MouseButtonPress, {150, 150}, Qt::RightButton, Qt::RightButton);
        EXPECT_TRUE(f->PopupMenu1->isVisible());
        ASSERT_EQ(f->PopupMenu1->actions().size(), 2);
        EXPECT_EQ(f->PopupMenu1->actions()[0]->text(), QStringLiteral("重新播放动画"));
        EXPECT_EQ(f->PopupMenu1->actions()[1]->text(), QStringLiteral("关闭动画"));
        f->PopupMenu1->hide();

        // A left drag on the movie moves the window.
        const QPoint before = f->pos();
        send(inner, QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton, Qt::LeftButton);
        send(inner, QEvent::MouseMove, {190, 170}, Qt::NoButton, Qt::LeftButton);
        send(inner, QEvent::MouseButtonRelease, {190, 170}, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(f->pos(), before + QPoint(40, 20));

        f->N81->trigger();
    });
    EXPECT_TRUE(probed);
    EXPECT_EQ(TfrmMagic::current(), nullptr);
    // The page stays behind, naming the movie.
    EXPECT_TRUE(testutil::readFile(s_folder->file("tmp.htm")).contains("Magic/red.swf"));
    // The next showing of the same movie is ready in the hidden browser.
    const QString path = ResolveAnimationFile("red");
    EXPECT_TRUE(WarmPlayer::instance().preparedFor(path, pageBytes(path)));
}

TEST_F(Player, AnimatedMovieMovesAndReplayStartsItAgainButNotTheTimer)
{
    showWhile("slide", [&](TfrmMagic *f) {
        ASSERT_TRUE(f->Timer1->isActive());
        EXPECT_EQ(f->Timer1->interval(), 30000); // 60 s in movetime.ini
        const QRect first = waitForRed(f);
        ASSERT_FALSE(first.isEmpty());
        QRect now;
        EXPECT_TRUE(waitUntil([&] {
            now = redBox(visibleImage(f));
            return now.left() > first.left() + 100;
        }, 10000)) << "the square stayed at " << first.left();

        const int remaining = f->Timer1->remainingTime();
        f->N82->trigger();
        EXPECT_TRUE(waitUntil([&] {
            now = redBox(visibleImage(f));
            return !now.isEmpty() && now.left() < first.left() + 60;
        }, 10000)) << "the square did not start again, at " << now.left();
        EXPECT_TRUE(f->Timer1->isActive());
        EXPECT_LE(f->Timer1->remainingTime(), remaining);
        f->N81->trigger();
    });
}

// Between animations the hidden player is frozen, so a looping movie does not play on unseen all
// evening; the next showing wakes it with the movie loaded, and it plays.
TEST_F(Player, IdlePlayerIsFrozenAndTheNextShowingWakesIt)
{
    QRect start;
    showWhile("slide", [&](TfrmMagic *f) {
        start = waitForRed(f);
        f->N81->trigger();
    });
    ASSERT_FALSE(start.isEmpty());
    WarmPlayer &player = WarmPlayer::instance();
    EXPECT_TRUE(waitUntil([&] { return player.frozen(); }, kFirstFrameTimeoutMs));
    showWhile("slide", [&](TfrmMagic *f) {
        EXPECT_FALSE(player.frozen());
        const QRect first = waitForRed(f);
        ASSERT_FALSE(first.isEmpty());
        EXPECT_LT(first.left(), start.left() + 60) << "the movie did not start from its beginning";
        EXPECT_TRUE(waitUntil([&] { return redBox(visibleImage(f)).left() > first.left() + 100; }, 10000))
            << "the woken movie does not play";
        f->N81->trigger();
    });
    EXPECT_TRUE(waitUntil([&] { return player.frozen(); }, kFirstFrameTimeoutMs));
}

TEST(PlayerConsole, RoutineChatterIsDroppedRealErrorsStay)
{
    const struct {
        const char *message;
        bool routine;
    } cases[] = {
        {"WebGL2 is blocklisted on this machine", true},
        {"Error: closure invoked recursively or after being dropped", true},
        {"Cannot resume a closed AudioContext", true},
        {"Construction of AudioBufferSourceNode is not useful when context is closed.", true},
        {"Connecting nodes after the context has been closed is not useful.", true},
        {"Uncaught TypeError: Cannot read properties of null (reading 'play')", false},
        {"Failed to load resource: net::ERR_FILE_NOT_FOUND", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isRoutineConsoleNoise(QString::fromUtf8(c.message)), c.routine) << c.message;
}

TEST_F(Player, AClickOrEscClosesItEarly)
{
    const struct {
        const char *what;
        std::function<void(TfrmMagic *)> act;
    } cases[] = {
        {"a left click on the movie",
         [](TfrmMagic *f) {
             QWidget *inner = browserInside(f);
             ASSERT_NE(inner, nullptr);
             send(inner, QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton, Qt::LeftButton);
             send(inner, QEvent::MouseButtonRelease, {151, 150}, Qt::LeftButton, Qt::NoButton);
         }},
        {"Esc, with the keyboard taken even where no window manager gives the window focus",
         [](TfrmMagic *f) {
             EXPECT_EQ(QWidget::keyboardGrabber(), f);
             QTest::keyClick(f, Qt::Key_Escape);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer t;
        t.start();
        showWhile("red", [&](TfrmMagic *f) {
            ASSERT_FALSE(waitForRed(f).isEmpty());
            c.act(f);
        });
        EXPECT_LT(t.elapsed(), 25000);
        EXPECT_EQ(TfrmMagic::current(), nullptr);
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    }
}

TEST_F(Player, NameWithUrlSignsInAFolderOutsideTheCodePagePlays)
{
    // A program folder whose name the ANSI code page cannot write, and a name with "#", "?", "%".
    const QString odd = s_folder->path() + QStringLiteral("한글\U0001F389/");
    ASSERT_TRUE(QDir().mkpath(odd));
    platform::setProgramFolder(odd);
    const QString name = "a#b?c%d";
    magictest::addMovie(name, magictest::redSquareMovie(), "0");
    QRect box;
    showWhile(name, [&](TfrmMagic *f) {
        box = waitForRed(f);
        f->N81->trigger();
    });
    platform::setProgramFolder(s_folder->path());
    EXPECT_FALSE(box.isEmpty()) << "the movie did not play";
}

TEST_F(Player, TimerClosesTheWindowAtItsDuration)
{
    magictest::addMovie("short", magictest::redSquareMovie(), "1500");
    QElapsedTimer t;
    t.start();
    ShowWinningAnimation(nullptr, "short");
    EXPECT_GE(t.elapsed(), 1500);
    EXPECT_LT(t.elapsed(), 1500 + 5000);
    EXPECT_EQ(TfrmMagic::current(), nullptr);
}

TEST_F(Player, BrokenMovieShowsNothingAndClosesOnItsTimer)
{
    QByteArray truncated = magictest::redSquareMovie();
    truncated.truncate(30); // the header and the start of the square's definition
    const struct { const char *name; QByteArray bytes; } cases[] = {
        {"truncated", truncated},
        {"garbage", QByteArray(500, '\x5a')},
    };
    for (const auto &c : cases) {
        // The shared browser last showed a red square: none of it may linger.
        magictest::addMovie(c.name, c.bytes, "1500");
        bool sawRed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (TfrmMagic *f = TfrmMagic::current())
                sawRed = sawRed || !redBox(visibleImage(f)).isEmpty();
        });
        poll.start(50);
        QElapsedTimer t;
        t.start();
        ShowWinningAnimation(nullptr, c.name);
        EXPECT_FALSE(sawRed) << c.name;
        EXPECT_LT(t.elapsed(), 1500 + 5000) << c.name;
    }
}

TEST_F(Player, OneWindowAndOneBrowserServeEveryShowing)
{
    // Moving the browser into a new window at every stop left memory behind all evening.
    TfrmMagic *firstWindow = nullptr;
    QObject *firstBrowser = nullptr;
    for (int round = 0; round < 2; ++round) {
        showWhile("red", [&](TfrmMagic *f) {
            if (round == 0) {
                firstWindow = f;
                firstBrowser = f->WebBrowser1;
            }
            EXPECT_EQ(f, firstWindow);
            EXPECT_EQ(f->WebBrowser1, firstBrowser);
            EXPECT_EQ(f->WebBrowser1->parent(), f);
            f->close();
        });
        EXPECT_EQ(TfrmMagic::current(), nullptr);
    }
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows += qobject_cast<TfrmMagic *>(w) != nullptr;
    EXPECT_EQ(windows, 1);
}

TEST_F(Player, ThePageIsLoadedAnewAfterItsShowingsAndStillPlays)
{
    // A mark in the page's script realm outlives a page written into the document, not a page
    // loaded anew.
    const auto evaluate = [](TfrmMagic *f, const QString &script) {
        QVariant result;
        bool answered = false;
        f->WebBrowser1->page()->runJavaScript(script, [&](const QVariant &v) {
            result = v;
            answered = true;
        });
        EXPECT_TRUE(waitUntil([&] { return answered; }, 5000));
        return result;
    };
    WarmPlayer::setShowingsPerPage(2);
    QVariant marks[3];
    for (int round = 0; round < 3; ++round) {
        showWhile("red", [&](TfrmMagic *f) {
            EXPECT_FALSE(waitForRed(f).isEmpty()) << round;
            marks[round] = evaluate(f, QStringLiteral("window.clwinMark === undefined ? 0 : window.clwinMark"));
            evaluate(f, QStringLiteral("window.clwinMark = %1; 1").arg(round + 1));
            f->close();
        });
    }
    WarmPlayer::setShowingsPerPage(40);
    EXPECT_EQ(marks[1].toInt(), 1); // the second showing: the same page, written again
    EXPECT_EQ(marks[2].toInt(), 0); // after two showings: loaded anew, and the movie plays
}

TEST_F(Player, SecondRequestWhileShowingIsIgnored)
{
    magictest::addMovie("other", magictest::redSquareMovie(), "0");
    showWhile("red", [&](TfrmMagic *f) {
        int windows = -1;
        QTimer::singleShot(0, qApp, [&] {
            windows = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                windows += w->isVisible() && qobject_cast<TfrmMagic *>(w) != nullptr;
            if (TfrmMagic::current() != f)
                TfrmMagic::current()->close();
        });
        ShowWinningAnimation(nullptr, "other");
        EXPECT_EQ(TfrmMagic::current(), f);
        EXPECT_TRUE(waitUntil([&] { return windows >= 0; }, 5000));
        EXPECT_EQ(windows, 1);
        f->close();
    });
}

TEST_F(Player, MissingMovieOpensNoWindowAndPreviewOpensOne)
{
    Dialogs::setScripted(true);
    ShowWinningAnimation(nullptr, "");
    ShowWinningAnimation(nullptr, "nowhere");
    EXPECT_TRUE(Dialogs::shown().isEmpty());

    TfrmMagicset chooser;
    chooser.fillList();
    const auto items = chooser.ListView1->findItems("red", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    chooser.ListView1->setCurrentItem(items[0]);
    chooser.btnPreview->click();
    const auto shown = Dialogs::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, "modal");
    EXPECT_EQ(shown[0].text, "TfrmMagic");
    EXPECT_EQ(TfrmMagic::current(), nullptr);
    Dialogs::setScripted(false);
}

TEST_F(Player, DrawStartWaitsForAColdPlayerOnlyWhenThereIsAnAnimation)
{
    // A fresh program: no animation to show, no waiting, though warming has begun.
    WarmPlayer::shutDown();
    ReadyWinningAnimation("nowhere");
    EXPECT_FALSE(WarmPlayer::instance().warm());

    // With the activity's animation the draw window opens on a warm player holding its movie.
    WarmPlayer::shutDown();
    ReadyWinningAnimation("red");
    ASSERT_TRUE(WarmPlayer::instance().warm());
    const QString path = ResolveAnimationFile("red");
    QTRY_VERIFY_WITH_TIMEOUT(WarmPlayer::instance().preparedFor(path, pageBytes(path)), 5000);
    // Once warm, a later draw start returns at once: the player stays warm between draws.
    ReadyWinningAnimation("red");
    EXPECT_TRUE(WarmPlayer::instance().warm());
    showWhile("red", [&](TfrmMagic *f) {
        waitForRed(f);
        f->N81->trigger();
    });
    EXPECT_TRUE(WarmPlayer::instance().warm());
}

// Over a draw the animation never takes the keyboard. A clicker's press, delivered as the window
// system delivers it (to the window that has the focus), reaches the draw while the animation
// plays: it closes the animation and starts the next roll. Esc only closes it. The mouse still
// works on the animation over the modal run window (one screen).
TEST_F(Player, TheDrawKeepsTheKeyboardWhileItPlays)
{
    auto st = std::make_unique<testutil::TempStore>();
    magictest::addMovie("red", magictest::redSquareMovie(), "20000");
    ActivityModel act;
    act.id = 1;
    act.s.personList = st->folder.file("list.txt");
    act.s.movie = "red";
    act.classes = enginetest::classNodes({{"一等奖", 9, 3}});
    ASSERT_TRUE(testutil::writeFile(act.s.personList, "p0\r\np1\r\np2\r\np3\r\np4\r\np5\r\np6\r\np7\r\np8\r\np9\r\n"));
    enginetest::ScriptedRandom rng;
    auto w = std::make_unique<TfrmRun>(act, st->qry);
    // The real clock: the window system's key events carry real time stamps.
    w->setClockAndRandom(nullptr, &rng);
    w->media.showWinningAnimation = [](QWidget *over, const QString &movie) {
        ShowWinningAnimation(over, movie, Keys::LeaveToDraw);
    };
    w->media.closeWinningAnimation = [] { CloseWinningAnimation(); };
    w->setGeometry(0, 0, 1024, 768);
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(waitUntil([&] { return w->activated(); }, 5000));
    const auto press = [&](Qt::Key key, int after) {
        QTest::qWait(after);
        QWindow *to = QGuiApplication::focusWindow();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, key);
    };
    // `during` runs once the stop's animation shows its movie.
    QTimer poll;
    const auto whilePlaying = [&](std::function<void(TfrmMagic *)> during) {
        QObject::disconnect(&poll, nullptr, nullptr, nullptr);
        QObject::connect(&poll, &QTimer::timeout, [&poll, during] {
            TfrmMagic *f = TfrmMagic::current();
            if (!f || !f->isVisible())
                return;
            poll.stop();
            ASSERT_FALSE(waitForRed(f).isEmpty());
            during(f);
        });
        poll.start(20);
    };

    press(Qt::Key_Space, 1100);
    ASSERT_EQ(w->engine().state(), run::DrawEngine::State::Rolling);
    bool probed = false;
    whilePlaying([&](TfrmMagic *f) {
        probed = true;
        // It does not ask for the focus (a window system may still give it: offscreen does).
        EXPECT_TRUE(f->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        EXPECT_EQ(w->engine().nextPressText(), "关闭动画并开始");
        press(Qt::Key_PageDown, 1300);
    });
    press(Qt::Key_Space, 1100); // the stop; returns once its animation has closed
    EXPECT_TRUE(probed);
    EXPECT_EQ(TfrmMagic::current(), nullptr);
    EXPECT_EQ(w->engine().state(), run::DrawEngine::State::Rolling);

    probed = false;
    whilePlaying([&](TfrmMagic *f) {
        probed = true;
        // A right click on the movie opens its menu: the modal draw does not block it.
        QTest::mouseClick(f->windowHandle(), Qt::RightButton, {}, QPoint(150, 150));
        EXPECT_TRUE(f->PopupMenu1->isVisible());
        f->PopupMenu1->hide();
        w->activateWindow(); // the menu had the keys while it was open
        press(Qt::Key_Escape, 1300);
    });
    press(Qt::Key_Space, 1100);
    EXPECT_TRUE(probed);
    EXPECT_EQ(TfrmMagic::current(), nullptr);
    EXPECT_EQ(w->engine().state(), run::DrawEngine::State::Idle);
    EXPECT_EQ(w->engine().drawnCount(), 6);
    w.reset();
    st.reset();
    platform::setProgramFolder(s_folder->path());
}
