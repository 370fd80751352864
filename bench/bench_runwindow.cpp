// Costs of the run window as the audience sees it, offscreen at 1920 x 1080 over a background
// picture: one roll tick with its repaint, for a screen of 10 and for ten columns of 100, one
// line added to a winners list that already holds 100,000 lines, and the opening of the window
// on a short and on a very long entrant list.
#include "config/DrawStart.h"
#include "config/TfrmWin.h"
#include "entrants/Eligibility.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "run/TfrmRun.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

class StepClock : public run::EngineClock
{
public:
    qint64 msecsNow() override { return m_t += 1100; }

private:
    qint64 m_t = 0;
};

struct Setup {
    QTemporaryDir dir;
    store::Database db;
    store::Query qry{&db};
    ActivityModel act;
    StepClock clock;
    run::SeededRandom rng{1};
    std::unique_ptr<TfrmRun> w;

    Setup(int screen, int cols)
    {
        const QString folder = dir.path() + '/';
        platform::setProgramFolder(folder);
        QFile::copy(QStringLiteral(CLWIN_APP_DIR "/ini.mdb"), folder + "ini.mdb");
        QFile::copy(QStringLiteral(CLWIN_APP_DIR "/bkimg.jpg"), folder + "bkimg.jpg");
        store::ensureWorkingDatabase();
        store::connectWorkingDatabase(db);
        store::upgradeSchema(qry);
        QFile list(folder + "list.txt");
        list.open(QIODevice::WriteOnly);
        for (int i = 0; i < 10000; ++i)
            list.write("13" + QByteArray::number(800000000 + i) + "\r\n");
        list.close();
        act.s.personList = folder + "list.txt";
        act.s.title = QStringLiteral("二〇二五年度公司年会幸运大抽奖");
        act.lblTitle = "134,黑体,65535,36,1,0,0,0";
        act.s.listFont = "134,幼圆,16777215,14,1,0,0,0";
        ClassNode c;
        c.text = QStringLiteral("一等奖");
        c.rec.TotalNum = 1000;
        c.rec.ScreenNum = screen;
        c.rec.Cols = cols - 1;
        c.rec.ClassFont = cols > 1 ? "134,幼圆,65535,16,1,0,0,0" : "134,幼圆,65535,40,1,0,0,0";
        act.classes.push_back(c);
        w = std::make_unique<TfrmRun>(act, qry);
        w->setClockAndRandom(&clock, &rng);
        w->setGeometry(0, 0, 1920, 1080);
        w->show();
        QCoreApplication::processEvents();
    }
};

void BM_RollTickWithRepaint(benchmark::State &state)
{
    Setup s(int(state.range(0)), int(state.range(1)));
    s.w->engine().btnStartClick(); // rolling
    for (auto _ : state) {
        s.w->engine().Timer1Timer();
        QCoreApplication::processEvents(); // the repaint of what changed
    }
    s.w->engine().btnStartClick();
    s.w->close();
}
BENCHMARK(BM_RollTickWithRepaint)->Args({10, 1})->Args({100, 10})->Unit(benchmark::kMicrosecond);

void BM_AppendWinnerToLongList(benchmark::State &state)
{
    Setup s(1, 1);
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines << "13" + QString::number(800000000 + i);
    s.w->setWinnerList(lines);
    int n = 0;
    for (auto _ : state)
        s.w->appendToWinnerList(QString::number(n++));
    s.w->close();
}
BENCHMARK(BM_AppendWinnerToLongList)->Unit(benchmark::kMicrosecond);

// Pressing "开始当前抽奖" on the main window until the run window waits for the first start, on a
// list of 1,000 or 10,000,000 lines: the button's whole path, as the operator waits for it (the
// start checks, the repeats, the list's load and digest, the pools, the run's records and the
// window shown). The window is closed (and the empty run dropped) between iterations. With a
// second argument of 1 the top class has a rule ("第1列 不是 …"), which reads every line once more.
void BM_OpenRunWindowOnList(benchmark::State &state)
{
    const qint64 lines = state.range(0);
    const bool rule = state.range(1) != 0;
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    platform::setProgramFolder(folder);
    QFile::copy(QStringLiteral(CLWIN_APP_DIR "/ini.mdb"), folder + "ini.mdb");
    store::ensureWorkingDatabase();
    const QString path = folder + "big.txt";
    {
        QFile list(path);
        list.open(QIODevice::WriteOnly);
        QByteArray chunk;
        for (qint64 i = 0; i < lines; ++i) {
            chunk += QByteArray::number(13800000000LL + i) + "\r\n";
            if (chunk.size() > (1 << 20)) {
                list.write(chunk);
                chunk.clear();
            }
        }
        list.write(chunk);
    }
    TfrmWin win;
    win.findChild<QLineEdit *>(QStringLiteral("edtPersonList"))->setText(path);
    if (rule && !win.activity.classes.isEmpty())
        win.activity.classes[0].rec.Scope =
            entrants::EligibilityRule{entrants::EligibilityRule::Kind::ColumnNotIn, QStringLiteral("第1列"),
                                      {QStringLiteral("13800000000")}, {}}
                .stored();
    qint64 entrants = 0;
    Dialogs::setModalHandler([&](QDialog *d) {
        auto *run = qobject_cast<TfrmRun *>(d);
        if (!run)
            return 0;
        run->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        entrants = run->engine().entrants().size();
        run->close();
        QCoreApplication::processEvents();
        return 0;
    });
    for (auto _ : state) {
        win.btnStartClick();
        state.ResumeTiming();
    }
    Dialogs::setModalHandler({});
    state.SetLabel(std::to_string(entrants) + " entrants" + (rule ? ", a class with a rule" : ""));
}
BENCHMARK(BM_OpenRunWindowOnList)
    ->Args({1000, 0})
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Dialogs::setScripted(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
