#include "TestUtil.h"
#include "TinyServer.h"
#include "app/Startup.h"
#include "app/UpdateCheck.h"
#include "config/OptionsPanel.h"
#include "config/TfrmWin.h"
#include "magic/WarmPlayer.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/NamedLock.h"
#include "platform/RunningCopy.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace app;

namespace {

// A stand-in updater: records its command line and, when asked, holds the updater lock a while.
void writeUpdaterScript(const QString &path, bool takesLock)
{
    QByteArray script = "#!/bin/sh\necho \"$0 $*\" > \"$(dirname \"$0\")/updater-args.txt\"\n";
    if (takesLock)
        script += "exec flock -n \"" + QFile::encodeName(platform::NamedLock::lockFilePath(platform::kUpdaterMutexName)) +
                  "\" sleep 2\n";
    ASSERT_TRUE(testutil::writeFile(path, script));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("CLWIN_LOCK_DIR", m_locks.path().toUtf8());
        Dialogs::setScripted(true);
    }
    void TearDown() override { Dialogs::setScripted(false); }

    void writeIni(const QByteArray &text) { ASSERT_TRUE(testutil::writeFile(folder.file("win.ini"), text)); }
    void addUpdater() { writeUpdaterScript(folder.file("liveupdate1.exe"), true); }

    QTemporaryDir m_locks;
    testutil::TempProgramFolder folder;
};

} // namespace

TEST_F(StartupTest, MissingUpdaterShowsPromptAndEnds)
{
    writeIni("[clwin]\r\nWebSite=www.example.invalid\r\n");
    Started s = startUp({}, folder.path());
    EXPECT_FALSE(s.windows);
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown()[0].caption, "更新提示");
    EXPECT_EQ(Dialogs::shown()[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(Dialogs::shown()[0].text, updatePromptText("www.example.invalid"));
    EXPECT_FALSE(QFile::exists(folder.file("win.mdb")));

    // The presence check follows the Liveupdate key.
    writeIni("[clwin]\r\nLiveupdate=other.exe\r\n");
    addUpdater(); // liveupdate1.exe is present, but other.exe is what counts
    Dialogs::clearShown();
    EXPECT_FALSE(startUp({}, folder.path()).windows);
    EXPECT_EQ(Dialogs::shown().size(), 1);
}

TEST_F(StartupTest, LocksEndTheStartAndSayWhy)
{
    addUpdater();
    writeIni("[clwin]\r\nignoreupdate=1\r\n");
    for (const char *name : {platform::kInstanceMutexName, platform::kUpdaterMutexName}) {
        Dialogs::clearShown();
        platform::NamedLock held(name);
        ASSERT_FALSE(held.createAlreadyExisted());
        Started s = startUp({}, folder.path());
        EXPECT_FALSE(s.windows) << name;
        EXPECT_FALSE(s.instanceLock) << name;
        // A copy that does not answer is still named; the updater at work ends the start quietly.
        if (name == platform::kInstanceMutexName) {
            ASSERT_EQ(Dialogs::shown().size(), 1);
            EXPECT_TRUE(Dialogs::shown()[0].text.startsWith("澄朗文字抽奖软件已经在运行"));
        } else {
            EXPECT_TRUE(Dialogs::shown().isEmpty()) << name;
        }
        // Nothing was touched: the skip marker is still there, no folders, no database.
        EXPECT_TRUE(platform::IniFile(folder.file("win.ini")).hasKey("clwin", "ignoreupdate")) << name;
        EXPECT_FALSE(QFile::exists(folder.file("win.mdb"))) << name;
        EXPECT_FALSE(QDir(folder.file("1")).exists()) << name;
    }
    // Another copy on this program folder, started with another runtime folder (another user,
    // sudo, a remote login): its named lock is elsewhere, the one beside the database is not.
    auto elsewhere = platform::NamedLock::onFile(folder.file("win.mdb.lock"));
    ASSERT_FALSE(elsewhere->createAlreadyExisted());
    Dialogs::clearShown();
    Started s = startUp({}, folder.path());
    EXPECT_FALSE(s.windows);
    EXPECT_FALSE(s.instanceLock);
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_TRUE(Dialogs::shown()[0].text.contains("另一个用户或另一次登录")) << Dialogs::shown()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(folder.file("win.mdb")));
    elsewhere->close();
    Started free = startUp({}, folder.path());
    EXPECT_TRUE(free.windows && free.folderLock && free.folderLock->held());
}

namespace
{

// A copy running as another process would: its answer comes from a thread of its own.
class OtherCopy
{
public:
    explicit OtherCopy(const QString &folder)
    {
        m_thread.reset(QThread::create([this, folder] {
            platform::RunningCopyListener listener(folder, [this] { raised = true; });
            QEventLoop loop;
            m_up = listener.listening();
            m_ready = true;
            loop.exec();
        }));
        m_thread->start();
        while (!m_ready)
            QThread::msleep(5);
        EXPECT_TRUE(m_up);
    }
    ~OtherCopy()
    {
        m_thread->quit();
        m_thread->wait();
    }
    std::atomic<bool> raised{false};

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_up{false};
};

} // namespace

// "The program won't start": a second start brings the running window forward when both run the
// same program folder, and otherwise names the folder of the copy that runs.
TEST_F(StartupTest, ASecondStartRaisesTheFirstOrNamesWhatHoldsIt)
{
    addUpdater();
    writeIni("[clwin]\r\nignoreupdate=1\r\n");
    platform::NamedLock held(platform::kInstanceMutexName);
    ASSERT_FALSE(held.createAlreadyExisted());
    QTemporaryDir spare;
    {
        OtherCopy other(spare.path());
        Started s = startUp({}, folder.path());
        EXPECT_FALSE(s.windows);
        ASSERT_EQ(Dialogs::shown().size(), 1);
        EXPECT_TRUE(Dialogs::shown()[0].text.contains(QDir::toNativeSeparators(spare.path())))
            << Dialogs::shown()[0].text.toStdString();
        EXPECT_FALSE(other.raised);
    }
    Dialogs::clearShown();
    {
        OtherCopy same(folder.path());
        Started s = startUp({}, folder.path());
        EXPECT_FALSE(s.windows);
        EXPECT_TRUE(Dialogs::shown().isEmpty());
        EXPECT_TRUE(same.raised);
    }
    held.close();

    // The first copy's own listener: a minimised main window comes back to the front.
    Started first = startUp({}, folder.path());
    ASSERT_TRUE(first.windows && first.listener && first.listener->listening());
    TfrmWin *main = first.windows->mainWindow();
    main->showMinimized();
    std::atomic<bool> done{false};
    QString answer;
    std::thread second([&] {
        answer = platform::askRunningCopy(folder.path(), 5000);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 6000);
    second.join();
    EXPECT_TRUE(platform::sameFolder(answer, folder.path())) << answer.toStdString();
    EXPECT_FALSE(main->isMinimized());
    main->close();
}

TEST_F(StartupTest, NormalStartCreatesEverythingAndDeletesSkipMarker)
{
    addUpdater();
    QDir().mkpath(folder.file("3"));
    ASSERT_TRUE(testutil::writeFile(folder.file("3/keep.txt"), "x"));
    TinyServer server(TinyServer::Reply, "200 OK", "8.3");
    writeIni("[clwin]\r\nignoreupdate=1\r\nUpdateServer=" + server.address().toUtf8() + "\r\n");
    {
        Started s = startUp({}, folder.path());
        ASSERT_TRUE(s.windows && s.windows->mainWindow());
        EXPECT_TRUE(s.instanceLock && s.instanceLock->held());
        EXPECT_TRUE(server.request().isEmpty()); // skipped: no request
        EXPECT_FALSE(platform::IniFile(folder.file("win.ini")).hasKey("clwin", "ignoreupdate"));
        TfrmWin *w = s.windows->mainWindow();
        EXPECT_EQ(w->windowTitle(), "澄朗文字抽奖软件 V8.2");
        EXPECT_EQ(w->tc->count(), 6);
        EXPECT_EQ(w->tc->currentIndex(), 0);
        for (int n = 1; n <= 6; ++n)
            EXPECT_TRUE(QDir(folder.file(QString::number(n))).exists());
        EXPECT_EQ(testutil::readFile(folder.file("3/keep.txt")), "x");
        EXPECT_TRUE(QFile::exists(folder.file("win.mdb")));
        w->close();
        EXPECT_FALSE(w->db_tv.connected());
    }
    // The next start asks the server again; 8.3 hands over to the updater.
    Started again = startUp({"a", "b"}, folder.path());
    EXPECT_FALSE(again.windows);
    EXPECT_TRUE(server.request().startsWith("GET /clwin/LiveVer.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.file("updater-args.txt")), 5000);
    EXPECT_EQ(testutil::readFile(folder.file("updater-args.txt")).trimmed(),
              (folder.file("liveupdate1.exe") + " 8.3 8.2 a b").toUtf8());
    EXPECT_EQ(platform::IniFile(folder.file("win.ini")).readString("clwin", "ignoreupdate"), "1");
    EXPECT_TRUE(Dialogs::shown().isEmpty());
}

TEST_F(StartupTest, UpdaterThatDoesNotComeUpGetsThePrompt)
{
    writeUpdaterScript(folder.file("liveupdate1.exe"), false);
    TinyServer server(TinyServer::Reply, "200 OK", "7.0");
    writeIni("[clwin]\r\nUpdateServer=" + server.address().toUtf8() + "\r\n");
    Started s = startUp({}, folder.path());
    EXPECT_FALSE(s.windows);
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown()[0].caption, "更新提示");
    EXPECT_FALSE(platform::IniFile(folder.file("win.ini")).hasKey("clwin", "ignoreupdate"));
}

TEST_F(StartupTest, SameVersionOrDeadServerStartsNormally)
{
    addUpdater();
    TinyServer same(TinyServer::Reply, "200 OK", "8.2\r\n");
    writeIni("[clwin]\r\nUpdateServer=" + same.address().toUtf8() + "\r\n");
    EXPECT_TRUE(startUp({}, folder.path()).windows->mainWindow());
    TinyServer broken(TinyServer::Reply, "500 Internal Server Error", "8.3");
    writeIni("[clwin]\r\nUpdateServer=" + broken.address().toUtf8() + "\r\n");
    EXPECT_TRUE(startUp({}, folder.path()).windows->mainWindow());
    EXPECT_FALSE(QFile::exists(folder.file("updater-args.txt")));
}

TEST_F(StartupTest, BrokenDatabaseShowsConnectionMessageAndEnds)
{
    addUpdater();
    ASSERT_TRUE(testutil::writeFile(folder.file("win.mdb"), "garbage"));
    Started s = startUp({}, folder.path());
    EXPECT_FALSE(s.windows && s.windows->mainWindow());
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown()[0].caption, "");
    EXPECT_EQ(Dialogs::shown()[0].icon, Dialogs::Icon::None);
    EXPECT_EQ(Dialogs::shown()[0].text, "数据连接错误。请点\"关于\"按钮查看我们联系方式。与我们联系解决问题！");
    EXPECT_EQ(testutil::readFile(folder.file("win.mdb")), "garbage");
    EXPECT_FALSE(QDir(folder.file("ERRSQL")).entryList(QDir::Files).isEmpty());
}

// The real program: a second copy started while the first runs ends at once without a window of
// its own (the first one's comes to the front).
TEST(Program, SecondCopyEndsAtOnce)
{
    QTemporaryDir dir, locks;
    const QString app = dir.path() + "/";
    for (const char *f : {"clwin", "liveupdate1.exe", "ini.mdb"}) {
        ASSERT_TRUE(QFile::copy(testutil::appDir() + f, app + f));
        QFile::setPermissions(app + f, QFile::permissions(testutil::appDir() + f));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CLWIN_LOCK_DIR", locks.path());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(app + "clwin", {});
    ASSERT_TRUE(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app + "win.mdb") && QDir(app + "6").exists(), 15000);
    QTest::qWait(300);
    EXPECT_EQ(first.state(), QProcess::Running);

    const QByteArray iniBefore = testutil::readFile(app + "win.ini");
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(app + "clwin", {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(testutil::readFile(app + "win.ini"), iniBefore);
    // The same with a runtime folder of its own, as another user's copy would have: it cannot
    // reach the first one's window, so it waits on its message saying what holds the folder
    // (the text is checked in StartupTest), and starts nothing.
    QTemporaryDir otherLocks;
    QProcessEnvironment otherEnv = env;
    otherEnv.insert("CLWIN_LOCK_DIR", otherLocks.path());
    QProcess other;
    other.setProcessEnvironment(otherEnv);
    other.start(app + "clwin", {});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_FALSE(other.waitForFinished(1500));
    other.kill();
    other.waitForFinished();
    EXPECT_EQ(testutil::readFile(app + "win.ini"), iniBefore);

    first.kill();
    first.waitForFinished();
    // A killed copy leaves no lock behind: the next start runs.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(app + "clwin", {});
    ASSERT_TRUE(third.waitForStarted());
    EXPECT_FALSE(third.waitForFinished(1500));
    third.kill();
    third.waitForFinished();
}

// The real updater: holds its lock while it runs, then starts the program again with the
// arguments it was given after the two versions.
TEST(Program, UpdaterHoldsLockThenRestartsProgram)
{
    QTemporaryDir dir, locks;
    const QString app = dir.path() + "/";
    ASSERT_TRUE(QFile::copy(testutil::appDir() + "liveupdate1.exe", app + "liveupdate1.exe"));
    QFile::setPermissions(app + "liveupdate1.exe", QFile::permissions(testutil::appDir() + "liveupdate1.exe"));
    ASSERT_TRUE(testutil::writeFile(app + "clwin", "#!/bin/sh\necho \"$*\" > \"$(dirname \"$0\")/restarted.txt\"\n"));
    QFile::setPermissions(app + "clwin", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    qputenv("CLWIN_LOCK_DIR", locks.path().toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CLWIN_UPDATER_AUTOCLOSE_MS", "1500");
    QProcess updater;
    updater.setProcessEnvironment(env);
    updater.start(app + "liveupdate1.exe", {"8.3", "8.2", "a", "b c"});
    ASSERT_TRUE(updater.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(platform::NamedLock(platform::kUpdaterMutexName).createAlreadyExisted(), 5000);
    ASSERT_TRUE(updater.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(app + "restarted.txt"), 5000);
    EXPECT_EQ(testutil::readFile(app + "restarted.txt").trimmed(), "a b c");
    EXPECT_FALSE(platform::NamedLock(platform::kUpdaterMutexName).createAlreadyExisted());
}

// The whole road of one stop through the program's own windows: the main window starts the run
// window, Space starts the roll with the background music, Space again stops it, the win music
// starts, the winning animation shows and closes on its timer, and the winners are recorded.
TEST_F(StartupTest, OneStopEndToEnd)
{
    addUpdater();
    writeIni("[clwin]\r\nignoreupdate=1\r\n");
    // What the program folder ships: sounds, animations and the Flash player.
    for (const char *f : {"bk.wav", "ok.wav"})
        ASSERT_TRUE(QFile::copy(testutil::appDir() + f, folder.file(f)));
    for (const char *dir : {"Magic", "ruffle"}) {
        QDir().mkpath(folder.file(dir));
        for (const QString &f : QDir(testutil::appDir() + dir).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(testutil::appDir() + dir + "/" + f, folder.file(QString(dir) + "/" + f)));
    }
    // A short animation keeps the test quick.
    ASSERT_TRUE(testutil::writeFile(folder.file("Magic/movetime.ini"),
                                    platform::toAnsi("[movie]\r\n从天而降=600\r\n")));
    QByteArray list;
    for (int i = 1; i <= 20; ++i)
        list += "No." + QByteArray::number(i) + "\r\n";
    ASSERT_TRUE(testutil::writeFile(folder.file("list.txt"), list));

    Started s = startUp({}, folder.path());
    ASSERT_TRUE(s.windows && s.windows->mainWindow());
    TfrmWin *w = s.windows->mainWindow();
    w->options().edtPersonList->setText(folder.file("list.txt"));
    ASSERT_GE(w->activity.classes.size(), 1);
    // Draw only the bottom class, two at one stop.
    ClassNode bottom = w->activity.classes.last();
    bottom.rec.TotalNum = 2;
    bottom.rec.ScreenNum = 2;
    w->activity.classes = {bottom};
    w->activity.s.movie = QStringLiteral("从天而降");
    w->activity.s.music1 = "bk.wav";
    w->activity.s.music2 = "ok.wav";

    bool sawBackground = false, sawWin = false;
    QElapsedTimer animation;
    qint64 animationShown = -1;
    Dialogs::setModalHandler([&](QDialog *d) {
        if (d->objectName() == "TfrmMagic") {
            // The real player: it shows the movie and closes itself on its timer.
            animation.start();
            const int r = d->exec();
            animationShown = animation.elapsed();
            return r;
        }
        if (d->objectName() != "frmRun")
            return int(QDialog::Rejected);
        d->show();
        QTest::qWait(200);
        QTest::keyClick(d, Qt::Key_Space); // start
        QTest::qWait(300);
        sawBackground = w->mp.Tag == 1 && w->mp.FileName.endsWith("bk.wav");
        QTest::qWait(900); // past the debounce
        QTest::keyClick(d, Qt::Key_Space); // stop: records, win music, animation
        sawWin = w->mp.Tag == 1 && w->mp.FileName.endsWith("ok.wav");
        QTest::qWait(200);
        QTest::keyClick(d, Qt::Key_Escape); // the run is idle: twice closes
        QTest::keyClick(d, Qt::Key_Escape);
        return int(QDialog::Accepted);
    });
    w->btnStartClick();
    EXPECT_TRUE(sawBackground);
    EXPECT_TRUE(sawWin);
    // The animation page was written for the movie, and the window closed on its 600 ms timer.
    EXPECT_TRUE(testutil::readFile(folder.file("tmp.htm")).contains(platform::toAnsi(QStringLiteral("从天而降.swf"))));
    EXPECT_GE(animationShown, 550);
    EXPECT_LT(animationShown, 10000);
    w->qry.setSql("select count(*) as c from w_rundetail");
    ASSERT_TRUE(w->qry.open());
    EXPECT_EQ(w->qry.fieldInt("c"), 2);
    // The only class is complete, so closing the window ended the run.
    EXPECT_EQ(w->lblState->text(), QStringLiteral("抽奖结束，可开始新一轮抽奖"));
    EXPECT_EQ(w->activity.CurClass, -1);
    magic::WarmPlayer::shutDown(); // the browser goes before the application object
}
