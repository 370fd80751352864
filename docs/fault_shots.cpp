// Takes the pictures of docs/faults.md from the real program, on an X server with two outputs as a
// laptop with a projector (tools/two-screens): DUMMY0 is the operator's screen, DUMMY1 the
// audience's. scripts/fault-screenshots sets up each fault and runs, in a program folder of its
// own for each case:
//
//   fault_shots prepare <program folder>     the sample activity, the draw set for the projector
//   fault_shots <case> <program folder> <out folder>
//
// The cases bring the fault about for real while the program runs:
//   disk-full        the program folder is on a small disk, filled up while the names roll; then
//                    the stop (the script mounts the disk)
//   music            bk.wav and ok.wav deleted between two stops
//   music-one-screen the same with the draw on the laptop's own screen: no console, the notices on
//                    the run window's notice line (one picture)
//   animation        the winning animation's .swf deleted between two stops
//   side-files       the start finds win.mdb-shm read-only and another user's (the script plants it
//                    and runs this case as another user)
//   side-files-ours  the same file read-only but ours
// Each case saves both screens at the same moment, faults-<case>-operator.png and
// faults-<case>-audience.png, and prints what it found beside them (the notices, the player, the
// ERRSQL log, the records). It exits non-zero when the program did not behave as the page says.
#include "ShotWalk.h"
#include "app/Startup.h"
#include "config/RunConsole.h"
#include "config/TfrmWin.h"
#include "magic/TfrmMagic.h"
#include "platform/Ansi.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "run/RunWidgets.h"
#include "run/TfrmRun.h"
#include "store/Query.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString g_out;
int g_failures = 0;

void fail(const QString &what)
{
    std::fprintf(stderr, "FAULT SHOTS: %s\n", qPrintable(what));
    ++g_failures;
}

void say(const QString &what)
{
    std::printf("%s\n", qPrintable(what));
}

QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

// The laptop's screen alone, when the draw is on it.
void onePicture(const QString &name)
{
    QScreen *s = screenNamed("DUMMY0");
    const QString path = g_out + "faults-" + name + ".png";
    if (!s || !s->grabWindow(0).save(path))
        fail("cannot save " + path);
    else
        say(path);
}

// Both screens as the X server shows them, one right after the other.
void pictures(const QString &name)
{
    const struct {
        const char *screen;
        const char *side;
    } sides[] = {{"DUMMY0", "operator"}, {"DUMMY1", "audience"}};
    QPixmap grabbed[2];
    for (int i = 0; i < 2; ++i) {
        QScreen *s = screenNamed(sides[i].screen);
        if (!s) {
            fail(QStringLiteral("no screen %1 (run this through scripts/fault-screenshots)").arg(sides[i].screen));
            return;
        }
        grabbed[i] = s->grabWindow(0);
    }
    // The projector's large names stay readable at three quarters, at half the file's size.
    grabbed[1] = grabbed[1].scaledToWidth(grabbed[1].width() * 3 / 4, Qt::SmoothTransformation);
    for (int i = 0; i < 2; ++i) {
        const QString path = g_out + "faults-" + name + "-" + sides[i].side + ".png";
        if (!grabbed[i].save(path))
            fail("cannot save " + path);
        else
            say(path);
    }
}

bool prepare(const QString &folder)
{
    // The draw goes to the projector, as the operator chooses it under 抽奖画面显示在.
    QFile ini(folder + "win.ini");
    if (!ini.open(QIODevice::Append) || ini.write("[clwin]\r\nRunScreen=DUMMY1\r\n") < 0)
        return false;
    ini.close();
    // Twenty third prizes, five a stop: the faults come in the middle of a class.
    return shotwalk::prepareSampleActivity(folder, "update w_bingoclass set TotalNum=20 where mid=1 and classid=2");
}

QString dbText(const QString &sql)
{
    store::Database db;
    store::Query qry(&db);
    if (!store::connectWorkingDatabase(db) || !store::runSql(qry, sql, false))
        return QStringLiteral("(cannot read: %1)").arg(qry.lastError());
    return qry.fieldText("v");
}

// Fills the disk under `path` up to its last byte; the file is what has to go to free it again.
qint64 fillDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    qint64 total = 0;
    static char block[1 << 20];
    for (size_t size = sizeof block; size >= 512; size /= 2) {
        for (;;) {
            const ssize_t n = ::write(fd, block, size);
            if (n <= 0)
                break;
            total += n;
        }
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full ? total : -1;
}

// The files of the ERRSQL log, each with its size and first line; returns how many hold words.
int sayLog(const QString &folder)
{
    int written = 0;
    const QFileInfoList files = QDir(folder + "ERRSQL").entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        say("  ERRSQL: no file");
    for (const QFileInfo &fi : files) {
        QFile f(fi.filePath());
        f.open(QIODevice::ReadOnly);
        say(QStringLiteral("  ERRSQL/%1 (%2 bytes): %3")
                .arg(fi.fileName())
                .arg(fi.size())
                .arg(platform::fromAnsi(f.readLine()).trimmed()));
        written += fi.size() > 0;
    }
    return written;
}

QString modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("absent");
    return QStringLiteral("owner %1, mode %2").arg(st.st_uid).arg(QString::number(st.st_mode & 07777, 8));
}

QStringList notices(RunConsole *console)
{
    QStringList out;
    for (int i = 0; console && i < console->lstNotices->count(); ++i)
        out << console->lstNotices->item(i)->text();
    return out;
}

// A start that finds the database's side file unwritable: the box on the operator's screen,
// nothing on the projector. `expectBox` is false when the file is ours and is mended instead.
int sideFiles(const QString &folder, bool expectBox)
{
    const QString shm = folder + "win.mdb-shm";
    say("  before the start, win.mdb-shm: " + modeOf(shm) + QStringLiteral(", this process runs as %1").arg(geteuid()));
    const QString name = expectBox ? QStringLiteral("side-files") : QStringLiteral("side-files-ours");
    bool boxSeen = false;
    // The box comes up inside the start, before the main window shows: watch for it meanwhile.
    // Later boxes (a save that fails) are said and answered.
    auto *watch = new QTimer;
    watch->setInterval(200);
    QMessageBox *handled = nullptr;
    QObject::connect(watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == handled)
            return;
        handled = box;
        const QString text = box->windowTitle() + " | " + box->text().replace('\r', ' ').replace('\n', ' ');
        if (boxSeen) {
            say("  then: " + text);
            // The question at the end (quit without the unsaved settings?): yes.
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
            return;
        }
        boxSeen = true;
        QTimer::singleShot(800, [box, name, text] {
            pictures(name);
            say("  the box at the start: " + text);
            box->accept();
        });
    });
    watch->start();
    app::Started started = app::startUp({}, folder);
    TfrmWin *main = started.windows ? started.windows->mainWindow() : nullptr;
    if (!main) {
        fail("the program did not start");
        return 1;
    }
    main->show();
    say("  after the start, win.mdb-shm: " + modeOf(shm));
    if (expectBox != boxSeen)
        fail(expectBox ? "no box at the start" : "a box at the start although the file is ours");
    std::vector<shotwalk::Step> steps = {
        {2000,
         [&] {
             if (!expectBox)
                 pictures(name);
             // Whether this start can save: the activity written back to the database.
             say(QStringLiteral("  saving the activity: %1").arg(main->saveCurrentActivity() ? "saved" : "not saved"));
         }},
        {500, [] { QCoreApplication::quit(); }},
    };
    shotwalk::run(steps);
    qApp->exec();
    return g_failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString which = argc >= 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc < 3 || (which != "prepare" && argc != 4)) {
        std::fprintf(stderr, "usage: fault_shots prepare <program folder>\n"
                             "       fault_shots disk-full|music|music-one-screen|animation|side-files|side-files-ours "
                             "<program folder> <out folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + '/';
    platform::setProgramFolder(folder);
    if (which == "prepare") {
        if (!prepare(folder)) {
            std::fprintf(stderr, "cannot prepare the sample activity in %s\n", qPrintable(folder));
            return 1;
        }
        return 0;
    }
    g_out = QString::fromLocal8Bit(argv[3]) + '/';
    QDir().mkpath(g_out);
    if (!screenNamed("DUMMY0") || !screenNamed("DUMMY1")) {
        std::fprintf(stderr, "needs the screens DUMMY0 and DUMMY1 of tools/two-screens\n");
        return 2;
    }
    say(which + ":");
    if (which == "side-files" || which == "side-files-ours")
        return sideFiles(folder, which == "side-files");
    const bool oneScreen = which == "music-one-screen";
    if (which != "disk-full" && which != "music" && which != "animation" && !oneScreen) {
        std::fprintf(stderr, "no such case: %s\n", qPrintable(which));
        return 2;
    }

    // One screen: the draw goes where the main window is, and covers it.
    if (oneScreen && !platform::IniFile(folder + "win.ini").writeString("clwin", "RunScreen", "DUMMY0")) {
        fail("cannot write win.ini");
        return 1;
    }
    QScreen *drawScreen = screenNamed(oneScreen ? "DUMMY0" : "DUMMY1");
    app::Started started = app::startUp({}, folder);
    TfrmWin *main = started.windows ? started.windows->mainWindow() : nullptr;
    if (!main) {
        fail("the program did not start");
        return 1;
    }
    main->move(screenNamed("DUMMY0")->geometry().topLeft() + QPoint(40, 30));
    main->show();
    magic::PrepareWinningAnimation();

    TfrmRun *run = nullptr;
    RunConsole *console = nullptr;
    const auto state = [&] { return run ? run->engine().state() : run::DrawEngine::State::Busy; };
    const auto animationShowing = [] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && qobject_cast<magic::TfrmMagic *>(t))
                return true;
        return false;
    };
    // Whether the winning animation showed since the last look.
    bool animationShowed = false;
    auto *animationWatch = new QTimer(main);
    animationWatch->setInterval(100);
    QObject::connect(animationWatch, &QTimer::timeout, [&] { animationShowed = animationShowed || animationShowing(); });
    animationWatch->start();
    const auto rolling = [&] { return state() == run::DrawEngine::State::Rolling; };
    const auto idle = [&] { return state() == run::DrawEngine::State::Idle && !animationShowing(); };
    // The operator presses the clicker at the laptop: the key goes to the main window's console.
    const auto keyboard = [] { return QApplication::focusWidget(); };
    using shotwalk::pressUntil;
    const auto detailCount = [] { return dbText("select count(*) as v from w_rundetail"); };
    const auto player = [&] {
        return QStringLiteral("the player: %1, playing mark %2, last opened %3")
            .arg(main->mp.mode() == sound::MediaPlayer::Mode::Playing ? QStringLiteral("playing")
                                                                      : QStringLiteral("not playing"))
            .arg(main->mp.Tag)
            .arg(QFileInfo(main->mp.FileName).fileName());
    };
    const auto noticesSoFar = [&] {
        const QStringList all = notices(console);
        for (const QString &n : all)
            say("  console: " + QString(n).replace('\n', ' '));
        if (run && run->lblNotice->isVisible() && !oneScreen)
            fail("a notice on the projector: " + run->lblNotice->text());
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && t != run && t->screen() == screenNamed("DUMMY1") && !qobject_cast<magic::TfrmMagic *>(t))
                fail(QStringLiteral("a window on the projector: %1 %2").arg(t->objectName(), t->metaObject()->className()));
        return all;
    };
    const auto noticeWith = [&](const QString &part) {
        for (const QString &n : notices(console))
            if (n.contains(part))
                return true;
        return false;
    };
    // With one screen the run window's notice line tells the operator: the newest notice.
    const auto expectNotice = [&](const QString &part) {
        if (oneScreen) {
            const QString line = run && run->lblNotice->isVisible() ? run->lblNotice->text() : QString();
            say("  the notice line: " + (line.isEmpty() ? QStringLiteral("hidden") : QString(line).replace('\n', ' ')));
            if (!line.contains(part))
                fail("no notice on the run window with " + part);
        } else if (!noticeWith(part)) {
            fail("no notice on the console with " + part);
        }
    };

    // What the start tells on the main window before the draw opens is said, answered and kept
    // on the console: print it and go on.
    auto *startBoxes = new QTimer(main);
    startBoxes->setInterval(300);
    QObject::connect(startBoxes, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || run)
            return;
        say("  at the start: " + box->windowTitle() + " | " + box->text().replace('\r', ' ').replace('\n', ' '));
        box->accept();
    });
    startBoxes->start();

    // The opening, on both screens, and one stop as usual.
    std::vector<shotwalk::Step> steps = {
        {1500, [&] { main->btnStart->click(); }},
        {500,
         [&] {
             run = main->frmRun;
             console = main->findChild<RunConsole *>("frmConsole");
             if (!console)
                 fail("no console on the main window");
             else if (oneScreen && console->isVisible())
                 fail("a console under the draw");
         },
         [&] {
             return main->frmRun && main->frmRun->isVisible() && main->frmRun->screen() == drawScreen &&
                    main->findChild<RunConsole *>("frmConsole") && (oneScreen || main->isActiveWindow());
         }},
        {1000, {}, pressUntil(keyboard, Qt::Key_PageDown, rolling)},
        {1500, {}, pressUntil(keyboard, Qt::Key_PageDown, idle)},
    };
    QString filler;
    if (which == "disk-full") {
        steps.insert(steps.end(), {
            {1000, {}, pressUntil(keyboard, Qt::Key_PageDown, rolling)},
            {1000,
             [&] {
                 filler = folder + "填满磁盘.bin";
                 const qint64 filled = fillDisk(filler);
                 if (filled < 0)
                     fail("the disk under the program folder did not fill up (is it a small tmpfs?)");
                 say(QStringLiteral("  the disk filled with %1 MB while the names roll").arg(filled >> 20));
             }},
            {1000, {}, pressUntil(keyboard, Qt::Key_PageDown, [&] { return !rolling(); })},
            // The console's picture of the projector catches up.
            {3500,
             [&] {
                 pictures(which);
                 noticesSoFar();
                 expectNotice(QStringLiteral("磁盘已满"));
                 say("  " + player());
                 if (main->mp.mode() == sound::MediaPlayer::Mode::Playing)
                     fail("the music plays on");
                 const QString shown = run->shownScreenLabel() ? run->shownScreenLabel()->text() : QString();
                 say("  names on the projector: " + (shown.isEmpty() ? QStringLiteral("none") : shown));
                 if (!shown.isEmpty())
                     fail("unrecorded names stay on the projector");
                 say("  winners recorded: " + detailCount());
                 sayLog(folder);
             }},
            // Space again: the evening goes on.
            {500,
             [&] {
                 QFile::remove(filler);
                 say("  the filling file removed");
             }},
            {1000, {}, pressUntil(keyboard, Qt::Key_PageDown, rolling)},
            {1500, {}, pressUntil(keyboard, Qt::Key_PageDown, idle)},
            {500,
             [&] {
                 say("  after the space came back, winners recorded: " + detailCount());
                 if (sayLog(folder) == 0)
                     fail("the failed stop is not in ERRSQL");
             }},
        });
    } else {
        const bool music = which != "animation";
        steps.insert(steps.end(), {
            {500,
             [&, music] {
                 const QStringList files = music ? QStringList{"bk.wav", "ok.wav"}
                                                 : QStringList{QStringLiteral("Magic/从天而降.swf")};
                 for (const QString &f : files) {
                     if (!QFile::remove(folder + f))
                         fail("cannot delete " + f);
                     else
                         say("  deleted " + f);
                 }
             }},
            {1000, {}, pressUntil(keyboard, Qt::Key_PageDown, rolling)},
            {1500,
             [&] {
                 say("  rolling: " + player());
                 animationShowed = false;
             }},
            {0, {}, pressUntil(keyboard, Qt::Key_PageDown, [&] { return !rolling(); })},
            {3500,
             [&, music] {
                 if (oneScreen)
                     onePicture(which);
                 else
                     pictures(which);
                 noticesSoFar();
                 expectNotice(music ? QStringLiteral("中奖音乐文件已不存在") : QStringLiteral("中奖动画文件已不存在"));
                 if (music && !oneScreen) // the notice line shows the newest only
                     expectNotice(QStringLiteral("背景音乐文件已不存在"));
                 say("  " + player());
                 say(QStringLiteral("  the winning animation showed: %1").arg(animationShowed ? "yes" : "no"));
                 if (animationShowed != music)
                     fail(music ? "no winning animation" : "a winning animation from a deleted file");
                 say("  winners recorded: " + detailCount());
             },
             idle},
            // Told once: the next stop adds nothing.
            {500, {}, pressUntil(keyboard, Qt::Key_PageDown, rolling)},
            {1500, {}, pressUntil(keyboard, Qt::Key_PageDown, idle)},
            {500,
             [&] {
                 say(QStringLiteral("  after one more stop: %1 notices, winners recorded: %2")
                         .arg(notices(console).size())
                         .arg(detailCount()));
             }},
        });
    }
    steps.insert(steps.end(), {
        {500, {}, pressUntil(keyboard, Qt::Key_Escape, [&] { return !run->isVisible(); })},
        {500, [] { QCoreApplication::quit(); }},
    });
    shotwalk::run(steps);
    application.exec();
    return g_failures ? 1 : 0;
}
