// Costs of the draw engine at 1,000 and 10,000,000 entrants: a roll tick, a stop, loading the
// entrant list (against a plain count of its line breaks), opening the run window and the memory
// a loaded list keeps, and reopening a run that already holds 100,000 winner records. Every
// benchmark writes its own data into a temporary program folder.
#include "run/QuietRunView.h"
#include "config/DrawStart.h"
#include "entrants/Duplicates.h"
#include "platform/ProgramFolder.h"
#include "run/DrawEngine.h"
#include "store/Query.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>

namespace
{

class NullView : public QuietRunView
{
public:
    void showScreenText(const QString &text) override { benchmark::DoNotOptimize(text.size()); }
    void setWinnerList(const QStringList &lines) override { benchmark::DoNotOptimize(lines.size()); }
};

// One program folder per process, with a working database and entrant lists of each size.
struct Folder {
    QTemporaryDir dir;
    std::map<qint64, QString> lists;

    Folder()
    {
        platform::setProgramFolder(dir.path());
        QFile::copy(QStringLiteral(CLWIN_APP_DIR) + "/ini.mdb", dir.filePath("win.mdb"));
    }
    QString list(qint64 n)
    {
        auto it = lists.find(n);
        if (it != lists.end())
            return it->second;
        const QString path = dir.filePath("list" + QString::number(n) + ".txt");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk;
        for (qint64 i = 0; i < n; ++i) {
            chunk += QByteArray::number(13800000000LL + i) + "\r\n"; // eleven-digit entrants
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
        return lists[n] = path;
    }
    static Folder &get()
    {
        static Folder folder;
        return folder;
    }
};

// An engine on an open run with one class of room enough for any number of stops.
struct Draw {
    store::Database db;
    store::Query qry{&db};
    ActivityModel act;
    NullView view;
    SteppingClock clock;
    run::SeededRandom rng{99};
    std::unique_ptr<run::DrawEngine> engine;

    Draw(qint64 entrants, qint64 remaining, int screen)
    {
        Folder &folder = Folder::get();
        store::connectWorkingDatabase(db);
        store::runSql(qry, "delete from w_rundetail", true);
        store::runSql(qry, "delete from w_run", true);
        act.id = 1;
        act.s.personList = folder.list(entrants);
        ClassNode node;
        node.text = QStringLiteral("一等奖");
        node.rec.TotalNum = 1'000'000'000;
        node.rec.ScreenNum = screen;
        act.classes = {node};
        engine = std::make_unique<run::DrawEngine>(act, qry, view, clock, rng);
        engine->FormActivate();
        std::vector<qint64> drawn;
        drawn.reserve(size_t(entrants - remaining));
        for (qint64 i = 0; i < entrants - remaining; ++i)
            drawn.push_back((i * 7919) % entrants); // spread over the list, not one block
        engine->markDrawn(drawn);
    }
};

void setLabel(benchmark::State &state, qint64 entrants, qint64 remaining)
{
    state.SetLabel(std::to_string(entrants) + " entrants, " + std::to_string(entrants - remaining) + " drawn");
}

// A tick of the roll: a screen of 10 picked among the entrants not yet drawn, and its text.
void BM_RollTick(benchmark::State &state)
{
    const qint64 n = state.range(0), remaining = state.range(1);
    Draw d(n, remaining, 10);
    d.engine->btnStartClick(); // rolling
    for (auto _ : state)
        d.engine->Timer1Timer();
    setLabel(state, n, remaining);
}
BENCHMARK(BM_RollTick)
    ->Args({1000, 1000})
    ->Args({1000, 20})
    ->Args({10'000'000, 10'000'000})
    ->Args({10'000'000, 1000})
    ->Unit(benchmark::kMicrosecond);

// A stop: the screen of 1 recorded in one transaction with the run position (the start before it
// is not timed).
void BM_Stop(benchmark::State &state)
{
    const qint64 n = state.range(0), remaining = state.range(1);
    Draw d(n, remaining, 1);
    for (auto _ : state) {
        state.PauseTiming();
        d.engine->btnStartClick();
        state.ResumeTiming();
        d.engine->btnStartClick();
    }
    setLabel(state, n, remaining);
}
BENCHMARK(BM_Stop)
    ->Args({1000, 1000})
    ->Args({10'000'000, 10'000'000})
    ->Args({10'000'000, 1000})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// Reading an entrant list file into entrant lines, its digest included.
void BM_ListLoad(benchmark::State &state)
{
    const QString path = Folder::get().list(state.range(0));
    const qint64 bytes = QFileInfo(path).size();
    for (auto _ : state) {
        entrants::EntrantList list;
        list.load(path);
        benchmark::DoNotOptimize(list.digest()); // computed beside the split: waited for here
        benchmark::DoNotOptimize(list.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ListLoad)->Arg(1000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// The repeat check of the start command on the loaded list (no repeats: the usual case, where
// no line's key is built).
void BM_RepeatCheck(benchmark::State &state)
{
    entrants::EntrantList list;
    list.load(Folder::get().list(state.range(0)));
    for (auto _ : state) {
        duplicates::Report r;
        duplicates::check(list, &r);
        benchmark::DoNotOptimize(r.repeatedLines);
    }
}
BENCHMARK(BM_RepeatCheck)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the list load: the line breaks of the same bytes, already in memory, counted
// with memchr.
void BM_ListLoadRawPass(benchmark::State &state)
{
    QFile f(Folder::get().list(state.range(0)));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    for (auto _ : state) {
        const char *p = bytes.constData();
        const char *const end = p + bytes.size();
        qint64 breaks = 0;
        while (const void *hit = std::memchr(p, '\n', size_t(end - p))) {
            ++breaks;
            p = static_cast<const char *>(hit) + 1;
        }
        benchmark::DoNotOptimize(breaks);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ListLoadRawPass)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// What pressing "开始当前抽奖" costs until the run window waits for the first start: the start
// checks (which count the list's lines) and the opening (list load, pools, run records).
void BM_OpenRunWindow(benchmark::State &state)
{
    const qint64 n = state.range(0);
    Draw d(n, n, 10);
    d.act.CurClass = -1;
    for (auto _ : state) {
        const QString refused = drawstart::refusal(d.act);
        benchmark::DoNotOptimize(refused.size());
        d.engine->FormActivate();
        state.PauseTiming();
        // Each opening starts a new run, as at the first press.
        store::runSql(d.qry, "delete from w_run", true);
        d.act.CurClass = -1;
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(n) + " entrants");
}
BENCHMARK(BM_OpenRunWindow)->Arg(1000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

qint64 statusKiB(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word) {
        if (word == key) {
            qint64 kib = 0;
            in >> kib;
            return kib;
        }
    }
    return -1;
}

// Resident memory of an open run window on a list, above what the process held before, against
// the list file's size; the peak is that of the opening itself.
void BM_ListResidentMemory(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const QString path = Folder::get().list(n);
    const double fileMiB = double(QFileInfo(path).size()) / (1 << 20);
    double aboveMiB = 0, peakMiB = 0;
    for (auto _ : state) {
        const qint64 idle = statusKiB("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts from here
        {
            Draw d(n, n, 10);
            aboveMiB = double(statusKiB("VmRSS:") - idle) / 1024;
            peakMiB = double(statusKiB("VmHWM:") - idle) / 1024;
        }
    }
    state.counters["file_MiB"] = fileMiB;
    state.counters["rss_above_idle_MiB"] = aboveMiB;
    state.counters["rss_per_file_size"] = aboveMiB / fileMiB;
    state.counters["peak_per_file_size"] = peakMiB / fileMiB;
}
BENCHMARK(BM_ListResidentMemory)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Opening the run window on a run that holds 100,000 winner records: the list load, the drawn
// set, the winners list and the class, as at every showing.
void BM_Resume(benchmark::State &state)
{
    const qint64 n = state.range(0);
    const int winners = 100'000;
    Draw d(n, n, 1);
    const int runId = d.engine->runId();
    d.qry.beginTransaction();
    std::mt19937_64 gen(5);
    for (int k = 0; k < winners; ++k) {
        const qint64 idx = qint64(gen() % quint64(n));
        d.qry.setSql("insert into w_Rundetail(runid,classid,classname,bingoperson,personline) "
                     "values(:runid,:classid,:classname,:bingoperson,:personline)");
        d.qry.setParam("runid", runId);
        d.qry.setParam("classid", 0);
        d.qry.setParam("classname", QStringLiteral("一等奖"));
        d.qry.setParam("bingoperson", QString::number(13800000000LL + idx));
        d.qry.setParam("personline", QString::number(idx));
        d.qry.execSql();
    }
    d.qry.commit();
    d.act.s.rebingo = 1; // a list of 1,000 cannot hold 100,000 different winners
    d.act.CurClass = 0;
    d.act.CurBingoNum = winners;
    for (auto _ : state)
        d.engine->FormActivate();
    state.SetLabel(std::to_string(n) + " entrants, " + std::to_string(winners) + " winner records");
}
BENCHMARK(BM_Resume)->Arg(1000)->Arg(10'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
