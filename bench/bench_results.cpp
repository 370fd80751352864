// The results viewer on a run of 100,000 winners: listing and showing it, and both exports.
#include "platform/ProgramFolder.h"
#include "results/Export.h"
#include "results/Report.h"
#include "results/Tfrmview.h"
#include "results/Viewer.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace
{

// This one constant sets both the row count in the SQL and the class split below.
constexpr int kWinners = 100000;

// A database with one activity run of kWinners winners over ten classes.
struct BigRun {
    QTemporaryDir dir;
    store::Database db;
    store::Query qry{&db};
    BigRun()
    {
        platform::setProgramFolder(dir.path());
        const QString file = dir.filePath("win.mdb");
        sqlite3 *raw = nullptr;
        sqlite3_open(file.toUtf8().constData(), &raw);
        const QString sql =
            QString("CREATE TABLE w_run (id INTEGER PRIMARY KEY AUTOINCREMENT, bingoid INTEGER, btime TEXT,"
                    " curclass INTEGER, curbingonum INTEGER);"
                    "CREATE TABLE w_rundetail (id INTEGER PRIMARY KEY AUTOINCREMENT, runid INTEGER, classid INTEGER,"
                    " classname TEXT, bingoperson TEXT, personline INTEGER);"
                    "CREATE INDEX w_rundetail_runid ON w_rundetail(runid);"
                    "INSERT INTO w_run(bingoid,btime,curclass,curbingonum) VALUES (1,'2024-02-01 12:00:00',-1,0);"
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<%1) "
                    "INSERT INTO w_rundetail(runid,classid,classname,bingoperson,personline) "
                    "SELECT 1, 9-(i*10/%1), '奖项'||(9-(i*10/%1)), '中奖者'||i, i FROM n;")
                .arg(kWinners);
        sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        db.connect(store::connectionString(file));
    }
};

BigRun &bigRun()
{
    // The run is built once per process and shared by every benchmark. Each benchmark reaches it
    // before its loop, so the build is never timed.
    static BigRun run;
    return run;
}

void BM_ListAndShowRun(benchmark::State &state)
{
    results::Viewer v;
    v.setSource(&bigRun().qry, 1);
    for (auto _ : state) {
        v.listRuns();
        benchmark::DoNotOptimize(v.grid().gridRowCount());
    }
}
BENCHMARK(BM_ListAndShowRun)->Unit(benchmark::kMillisecond);

void BM_OpenViewerWindow(benchmark::State &state)
{
    Tfrmview w;
    w.viewer().setSource(&bigRun().qry, 1);
    w.show();
    for (auto _ : state) {
        // repaint paints at once, so every iteration counts painting the grid as well as reloading
        // it.
        w.FormActivate();
        w.sg->viewport()->repaint();
    }
    // The row count is read after the loop and shows how many rows the grid actually took.
    state.counters["rows"] = w.sg->model()->rowCount();
}
BENCHMARK(BM_OpenViewerWindow)->Unit(benchmark::kMillisecond);

// What the user waits on after choosing the file: the run read as the report reads it, turned
// into rows in drawing order and written.
results::ResultTable bigTable()
{
    results::Viewer v;
    v.setSource(&bigRun().qry, 1);
    v.listRuns();
    results::RunReport report;
    QString error;
    results::loadRunReport(bigRun().qry, v.selectedRunId().toInt(), QString(), report, &error);
    return results::resultTable(report);
}

void BM_TextExport(benchmark::State &state)
{
    const QString path = bigRun().dir.filePath("out.txt");
    for (auto _ : state)
        benchmark::DoNotOptimize(results::writeTextExport(path, results::textExport(bigTable())));
}
BENCHMARK(BM_TextExport)->Unit(benchmark::kMillisecond);

void BM_SheetExport(benchmark::State &state)
{
    const QString path = bigRun().dir.filePath("out.xls");
    for (auto _ : state)
        benchmark::DoNotOptimize(results::writeSheetExport(path, bigTable()));
}
BENCHMARK(BM_SheetExport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is forced here whatever the environment holds.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
