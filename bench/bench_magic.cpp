// Time from a stop's request for the winning animation to the movie's first frame being visible
// in its window:
// cold (a fresh browser compiling the player), warm with the same movie again (the page got ready
// while hidden after the last showing), warm with a different movie each time, and at the first
// stop of a draw started the moment the program is up.
#include "magic/AnimationFiles.h"
#include "magic/SwfWriter.h"
#include "magic/TfrmMagic.h"
#include "magic/WarmPlayer.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <QWebEnginePage>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace magic;

namespace {

void addMovie(const QString &name, const QColor &colour)
{
    SwfWriter w(400, 400, 24);
    const int id = w.defineRect(QRectF(100, 100, 100, 100), colour);
    w.place(1, id);
    w.showFrame();
    QDir().mkpath(magicFolder());
    QFile f(magicFolder() + name + ".swf");
    f.open(QIODevice::WriteOnly);
    f.write(w.finish());
    platform::IniFile(durationsFile()).writeString("movie", name, "0");
}

// Asks for the movie as a stop does and returns the seconds until a pixel of its square is
// visible (inside the window's shape), or -1 when none is within 30 s. The clock starts before
// the window is made, so the time counts making and showing it as well.
double firstFrameSeconds(const QString &name)
{
    double seconds = -1;
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(0, qApp, [&] {
        TfrmMagic *f = TfrmMagic::current();
        auto *poll = new QTimer(f);
        QObject::connect(poll, &QTimer::timeout, f, [&seconds, &t, f] {
            if (f->mask().contains(QPoint(150, 150))) {
                const QRgb c = f->WebBrowser1->grab().toImage().pixel(155, 155);
                if (qRed(c) + qGreen(c) + qBlue(c) < 600) {
                    seconds = t.nsecsElapsed() / 1e9;
                    f->close();
                }
            }
            if (t.elapsed() > 30000)
                f->close();
        });
        poll->start(2);
    });
    ShowWinningAnimation(nullptr, name);
    return seconds;
}

void report(benchmark::State &state, double s)
{
    if (s < 0)
        state.SkipWithError("no first frame within 30 s");
    state.SetIterationTime(std::max(s, 0.0));
}

void BM_FirstFrameCold(benchmark::State &state)
{
    for (auto _ : state) {
        WarmPlayer::shutDown();
        report(state, firstFrameSeconds("red"));
    }
}

void BM_FirstFrameWarmSameMovie(benchmark::State &state)
{
    firstFrameSeconds("red");
    for (auto _ : state)
        report(state, firstFrameSeconds("red"));
}

void BM_FirstFrameWarmOtherMovie(benchmark::State &state)
{
    int n = 0;
    firstFrameSeconds("red");
    for (auto _ : state)
        report(state, firstFrameSeconds(++n % 2 ? "blue" : "red"));
}

// A fresh program: the warm-up that start-up begins, at once the draw start (which waits for the
// player when it is still cold), the operator's start press and the stop a second later, then
// the first frame. The time the draw start waited is reported as gate_ms.
void BM_FirstFrameAtFirstStop(benchmark::State &state)
{
    double gateMs = 0;
    for (auto _ : state) {
        WarmPlayer::shutDown();
        QElapsedTimer since;
        since.start();
        PrepareWinningAnimation();
        ReadyWinningAnimation("red");
        gateMs += since.nsecsElapsed() / 1e6;
        // The stop comes no sooner than the one-second debounce after the start press.
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
        report(state, firstFrameSeconds("red"));
    }
    state.counters["gate_ms"] = benchmark::Counter(gateMs / double(state.iterations()));
}

BENCHMARK(BM_FirstFrameAtFirstStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstFrameCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstFrameWarmSameMovie)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstFrameWarmOtherMovie)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    WarmPlayer::setRuffleFolder(QCoreApplication::applicationDirPath() + "/../app/ruffle/");
    addMovie("red", Qt::red);
    addMovie("blue", Qt::blue);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    WarmPlayer::shutDown();
    return 0;
}
