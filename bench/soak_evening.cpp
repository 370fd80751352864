// A whole evening in one process: the real main window starts a draw on the real run window, with
// the win music and the winning animation at every stop, and presses come as a presentation
// clicker sends them (Page Down, Space, Enter), one to two seconds apart, to whichever window has
// the keyboard focus, as the window system delivers them. After every other stop the next press
// comes while the winning animation still plays: it must close it and start the next roll. Every
// press must act; the program's memory (and the browser's renderer), descriptors, threads and
// CPU are sampled as the stops go by.
//
//   clwin_soak [--stops N] [--entrants M] [--min-gap MS] [--max-gap MS] [--animation-ms MS]
//              [--no-animation] [--busy] [--max-growth-mb MB] [--screen K]
//              [--main-idle-seconds S] [--idle-seconds S] [--roll-seconds S]
//
// With --main-idle-seconds, --idle-seconds and --roll-seconds it first measures the CPU that all
// of the program's processes use while the main window waits (after 30 s to settle), while the run
// window waits, and while the first screen rolls.
//
// Exit status: 0 when every press acted and every stop was recorded (and, with --max-growth-mb,
// neither process grew more than that from stop 50, or the first sample, to the last); 1 otherwise.
#include "config/TfrmWin.h"
#include "magic/TfrmMagic.h"
#include "magic/WarmPlayer.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "run/TfrmRun.h"
#include "store/Query.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

struct Options {
    int stops = 400;
    int entrants = 100'000;
    int minGap = 1100; // past the one-second lock-out, as an operator's presses are
    int maxGap = 2000;
    int animationMs = 0; // 0: the animations' own durations
    bool animation = true;
    bool busy = false;
    double maxGrowthMb = -1;
    int screen = 1;       // winners a stop
    int mainIdleSeconds = 0; // CPU of the main window alone, once settled, over this long
    int idleSeconds = 0;  // CPU of the open run window before the first press, over this long
    int rollSeconds = 0;  // CPU while the first screen rolls, over this long
};

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const auto value = [&] { return i + 1 < args.size() ? args[++i].toInt() : 0; };
        if (a == "--stops")
            o.stops = value();
        else if (a == "--entrants")
            o.entrants = value();
        else if (a == "--min-gap")
            o.minGap = value();
        else if (a == "--max-gap")
            o.maxGap = value();
        else if (a == "--animation-ms")
            o.animationMs = value();
        else if (a == "--no-animation")
            o.animation = false;
        else if (a == "--busy")
            o.busy = true;
        else if (a == "--max-growth-mb")
            o.maxGrowthMb = value();
        else if (a == "--screen")
            o.screen = std::max(1, value());
        else if (a == "--main-idle-seconds")
            o.mainIdleSeconds = value();
        else if (a == "--idle-seconds")
            o.idleSeconds = value();
        else if (a == "--roll-seconds")
            o.rollSeconds = value();
    }
    return o;
}

// ---- what the processes use ------------------------------------------------------------------

long pageKiB()
{
    return sysconf(_SC_PAGESIZE) / 1024;
}

struct ProcStat {
    int pid = 0;
    int ppid = 0;
    std::string name;
    long long cpuTicks = 0; // user + system
    long long rssKiB = 0;
    long threads = 0;
};

bool readStat(int pid, ProcStat &out)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    out.pid = pid;
    out.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> f((std::istream_iterator<std::string>(rest)), std::istream_iterator<std::string>());
    // Fields from the state on: state(0) ppid(1) ... utime(11) stime(12) ... threads(17) ... rss(21)
    if (f.size() < 22)
        return false;
    out.ppid = std::stoi(f[1]);
    out.cpuTicks = std::stoll(f[11]) + std::stoll(f[12]);
    out.threads = std::stol(f[17]);
    out.rssKiB = std::stoll(f[21]) * pageKiB();
    return true;
}

// This process and every process below it (the browser's zygotes, renderer and GPU helpers).
std::vector<ProcStat> family()
{
    std::vector<ProcStat> all;
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool ok = false;
        const int pid = QFileInfo(it.next()).fileName().toInt(&ok);
        ProcStat s;
        if (ok && readStat(pid, s))
            all.push_back(s);
    }
    std::vector<ProcStat> out;
    std::vector<int> wanted{int(getpid())};
    for (size_t k = 0; k < wanted.size(); ++k) {
        for (const ProcStat &s : all) {
            if (s.pid == wanted[k])
                out.push_back(s);
            else if (s.ppid == wanted[k])
                wanted.push_back(s.pid);
        }
    }
    return out;
}

struct Sample {
    int stop = 0;
    double seconds = 0;
    double selfMb = 0;     // this process
    double rendererMb = 0; // the browser's largest helper: its renderer
    double othersMb = 0;   // the other helpers together
    long threads = 0;
    int fds = 0;
    long long cpuTicks = 0; // all of the family
};

Sample sample(int stop, double seconds)
{
    Sample s;
    s.stop = stop;
    s.seconds = seconds;
    const int self = int(getpid());
    double largest = 0, helpers = 0;
    for (const ProcStat &p : family()) {
        s.cpuTicks += p.cpuTicks;
        if (p.pid == self) {
            s.selfMb = p.rssKiB / 1024.0;
            s.threads = p.threads;
        } else {
            helpers += p.rssKiB / 1024.0;
            largest = std::max(largest, p.rssKiB / 1024.0);
        }
    }
    s.rendererMb = largest;
    s.othersMb = helpers - largest;
    s.fds = int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
    return s;
}

void print(const Sample &s)
{
    std::printf("%6d %9.1f %10.1f %12.1f %10.1f %8ld %6d %10.1f\n", s.stop, s.seconds, s.selfMb, s.rendererMb,
                s.othersMb, s.threads, s.fds, double(s.cpuTicks) / double(sysconf(_SC_CLK_TCK)));
    std::fflush(stdout);
}

// ---- the program folder ------------------------------------------------------------------------

bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        if (rel.startsWith("ruffle"))
            continue; // used where it lies
        if (QFileInfo(src).isDir())
            QDir().mkpath(to + '/' + rel);
        else if (!QFile::copy(src, to + '/' + rel))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Options o = parse(app.arguments());
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    if (!copyTree(QStringLiteral(CLWIN_APP_DIR), folder)) {
        std::fprintf(stderr, "cannot copy the program folder\n");
        return 2;
    }
    platform::setProgramFolder(folder);
    magic::WarmPlayer::setRuffleFolder(QStringLiteral(CLWIN_APP_DIR "/ruffle/"));
    if (o.animationMs > 0) {
        // Every animation as long as asked: a short soak need not wait out three seconds a stop.
        QByteArray ini = "[movie]\r\n";
        for (const QString &name : QDir(folder + "Magic").entryList({"*.swf"}))
            ini += platform::toAnsi(QFileInfo(name).completeBaseName()) + '=' + QByteArray::number(o.animationMs) + "\r\n";
        QFile f(folder + "Magic/movetime.ini");
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(ini);
    }
    {
        QFile list(folder + "list.txt");
        if (!list.open(QIODevice::WriteOnly))
            return 2;
        QByteArray chunk;
        for (int i = 0; i < o.entrants; ++i)
            chunk += "13" + QByteArray::number(800000000 + i) + "\r\n";
        list.write(chunk);
    }

    // Notices are taken as an operator would click them away; windows open for real.
    Dialogs::setScripted(true);
    Dialogs::setModalHandler([](QDialog *d) { return d->exec(); });
    TfrmWin win;
    if (!win.created())
        return 2;
    win.findChild<QLineEdit *>("edtPersonList")->setText(folder + "list.txt");
    if (!o.animation)
        win.findChild<QLineEdit *>("edtMovie")->clear();
    // The lowest class is drawn first: one winner a stop, as many as the evening has stops.
    for (ClassNode &c : win.activity.classes) {
        c.rec.TotalNum = 0;
        c.rec.ScreenNum = o.screen;
    }
    win.activity.classes.last().rec.TotalNum = o.stops * o.screen;
    win.show();

    std::atomic<bool> burning{o.busy};
    std::thread burner([&] {
        volatile unsigned long long spin = 0;
        while (burning.load(std::memory_order_relaxed))
            spin = spin + 1;
    });

    std::mt19937 gen(20261213);
    std::uniform_int_distribution<int> gap(o.minGap, o.maxGap);
    const int keys[] = {Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Return};
    int pressNo = 0, lost = 0, stops = 0, duringAnimation = 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<Sample> samples;
    std::printf("  stop   seconds   clwin MB  renderer MB  others MB  threads    fds    CPU s\n");
    samples.push_back(sample(0, 0));
    print(samples.back());

    const auto cpuOver = [&](int seconds, const char *what) {
        const Sample a = sample(stops, clock.elapsed() / 1000.0);
        QEventLoop wait; // sleeps in the event loop: a polling loop here would measure itself
        QTimer::singleShot(seconds * 1000, &wait, &QEventLoop::quit);
        wait.exec();
        const Sample b = sample(stops, clock.elapsed() / 1000.0);
        std::printf("CPU %s: %.2f %% of a core over %d s, all processes\n", what,
                    100.0 * double(b.cpuTicks - a.cpuTicks) / double(sysconf(_SC_CLK_TCK)) / seconds, seconds);
        std::fflush(stdout);
    };

    // One press, then a wait until it has acted (the roll started, or the stop recorded), then a
    // pause as an operator's.
    std::function<void()> press;
    // Runs `then` once no stop is under way: its animation has closed.
    std::function<void(std::function<void()>)> afterAnimation = [&](std::function<void()> then) {
        if (win.frmRun->engine().state() == run::DrawEngine::State::Busy) {
            QTimer::singleShot(5, [&, then] { afterAnimation(then); });
            return;
        }
        then();
    };
    std::function<void(run::DrawEngine::State, bool, qint64)> awaitActed;
    // A sample waits until the animation's player is ready again: right after the browser gets a
    // new page, its renderer is a fresh process that would say nothing of what the evening left.
    std::function<void(qint64)> sampleSettled = [&](qint64 since) {
        if (o.animation && !magic::WarmPlayer::instance().warm() && clock.elapsed() - since < 15000) {
            QTimer::singleShot(50, [&, since] { sampleSettled(since); });
            return;
        }
        samples.push_back(sample(stops, clock.elapsed() / 1000.0));
        print(samples.back());
        QTimer::singleShot(gap(gen), press);
    };
    press = [&] {
        TfrmRun *run = win.frmRun;
        // The operator presses once the draw is on screen and has the keyboard.
        if (!run || !run->isVisible() || !run->activated() || !QGuiApplication::focusWindow()) {
            QTimer::singleShot(100, press);
            return;
        }
        if (stops >= o.stops) {
            // Esc twice: the run window leaves only on a second Esc.
            for (int i = 0; i < 2; ++i) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(run, &esc);
            }
            return;
        }
        if (pressNo == 0 && o.idleSeconds > 0)
            cpuOver(o.idleSeconds, "run window idle");
        if (pressNo == 1 && o.rollSeconds > 0)
            cpuOver(o.rollSeconds, "rolling");
        const run::DrawEngine::State before = run->engine().state();
        const bool inAnimation = run->engine().animating();
        duringAnimation += inAnimation ? 1 : 0;
        const int key = keys[pressNo++ % 3];
        // Where the window system would deliver it: the window with the keyboard focus. The
        // animation must never be that window.
        QObject *to = QGuiApplication::focusWindow();
        if (to) {
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        }
        awaitActed(before, inAnimation, clock.elapsed());
    };
    awaitActed = [&](run::DrawEngine::State before, bool inAnimation, qint64 pressedAt) {
        TfrmRun *run = win.frmRun;
        const run::DrawEngine::State now = run->engine().state();
        const bool stopping = before == run::DrawEngine::State::Rolling;
        // A start acts when names roll (during an animation: once it closed); a stop when the
        // roll is over and its winners recorded, its animation playing or done.
        const bool acted = stopping ? now != run::DrawEngine::State::Rolling && run->engine().screenPicks().size() > 0
                                    : now == run::DrawEngine::State::Rolling || run->activity().CurClass == -1;
        if (!acted) {
            if (clock.elapsed() - pressedAt < 3000) {
                QTimer::singleShot(5,
                                   [&, before, inAnimation, pressedAt] { awaitActed(before, inAnimation, pressedAt); });
                return;
            }
            ++lost;
            std::printf("press %d at %.1f s did nothing%s\n", pressNo, pressedAt / 1000.0,
                        inAnimation ? " (during the animation)" : "");
        } else if (stopping) {
            ++stops;
            if (stops == 1 || stops % 50 == 0 || stops == o.stops) {
                afterAnimation([&] { sampleSettled(clock.elapsed()); });
                return;
            }
            // Every other stop the next press waits for the animation to end; the others come
            // while it plays, as a presenter's "next" during the celebration.
            if (stops % 2 == 0) {
                afterAnimation([&] { QTimer::singleShot(gap(gen), press); });
                return;
            }
        }
        QTimer::singleShot(gap(gen), press);
    };
    int recorded = -1;
    QTimer::singleShot(0, &win, [&] {
        if (o.mainIdleSeconds > 0) {
            QEventLoop settle; // the player warms up at start
            QTimer::singleShot(30000, &settle, &QEventLoop::quit);
            settle.exec();
            cpuOver(o.mainIdleSeconds, "main window idle");
        }
        QTimer::singleShot(500, press);
        win.btnStartClick(); // returns when the run window has closed
        store::Query q(&win.db_tv);
        q.setSql("select count(*) as n from w_rundetail");
        if (q.open())
            recorded = q.fieldInt("n");
        app.quit(); // closes the main window, which lets the database go
    });
    app.exec();
    burning = false;
    burner.join();

    std::printf("stops %d, presses %d (%d during the winning animation), presses that did nothing %d, winners "
                "recorded %d (expected %d)\n",
                stops, pressNo, duringAnimation, lost, recorded, o.stops * o.screen);
    for (const Dialogs::Shown &m : Dialogs::shown()) {
        if (m.kind == "message")
            std::printf("said: %s | %s\n", qPrintable(m.caption), qPrintable(QString(m.text).replace('\r', ' ')));
    }
    bool ok = lost == 0 && recorded == o.stops * o.screen && stops == o.stops;
    if (samples.size() >= 3) {
        const Sample &from = samples.size() > 2 && samples[2].stop >= 50 ? samples[2] : samples[1];
        const Sample &to = samples.back();
        const int span = std::max(1, to.stop - from.stop);
        const double selfGrowth = to.selfMb - from.selfMb, rendererGrowth = to.rendererMb - from.rendererMb;
        std::printf("from stop %d to %d: clwin %+.1f MB (%+.3f MB a stop), renderer %+.1f MB (%+.3f MB a stop), "
                    "CPU %.1f s\n",
                    from.stop, to.stop, selfGrowth, selfGrowth / span, rendererGrowth, rendererGrowth / span,
                    double(to.cpuTicks - from.cpuTicks) / double(sysconf(_SC_CLK_TCK)));
        if (o.maxGrowthMb >= 0 && (selfGrowth > o.maxGrowthMb || rendererGrowth > o.maxGrowthMb))
            ok = false;
    }
    magic::WarmPlayer::shutDown();
    return ok ? 0 : 1;
}
