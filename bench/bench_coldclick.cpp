// The click on "开始当前抽奖" as the operator meets it the first time: every iteration starts a
// fresh process with the program's real windows, so no buffer of an earlier click is still faulted
// in, clicks the button on a list file of 1,000 or 10,000,000 lines (GBK, CR LF, kept in the page
// cache as an organiser's list is after it was chosen), and stops when the run window is exposed.
// `BM_PlainPass` times `wc -l` on the same file for comparison.
//
//   bench_coldclick --write-list N FILE     writes the list the benchmark uses, for other checks
#include "app/Windows.h"
#include "config/TfrmWin.h"
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"
#include "magic/TfrmMagic.h"
#include "platform/Ansi.h"
#include "platform/Desktop.h"
#include "platform/ProgramFolder.h"
#include "run/TfrmRun.h"
#include "store/FontSpec.h"
#include "store/Query.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{

// Line i: a three-character Chinese name and a five-digit number, "王秀英04711", 13 bytes with
// its CR LF; no two lines alike, and every name comes back many times with other numbers.
QByteArray listBytes(qint64 lines)
{
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString first = QStringLiteral("秀桂淑玉建国志明海晓春红文德小丽永金宝福");
    const QString second = QStringLiteral("英兰华芳军强平伟斌敏静涛燕杰娟霞刚峰勇磊");
    QStringEncoder gbk("GB18030");
    const auto enc = [&](const QString &s) {
        std::vector<QByteArray> out;
        for (QChar c : s)
            out.push_back(gbk(QString(c)));
        return out;
    };
    const std::vector<QByteArray> a = enc(surnames), b = enc(first), c = enc(second);
    QByteArray out;
    out.reserve(lines * 13);
    char digits[8];
    for (qint64 i = 0; i < lines; ++i) {
        const qint64 number = i % 100000;
        const qint64 name = (i / 100000 + number) % 8000; // unique with the number
        out += a[size_t(name % 20)];
        out += b[size_t(name / 20 % 20)];
        out += c[size_t(name / 400 % 20)];
        std::snprintf(digits, sizeof digits, "%05lld", static_cast<long long>(number));
        out.append(digits, 5);
        out += "\r\n";
    }
    return out;
}

bool writeList(qint64 lines, const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(listBytes(lines)) >= 0 && f.flush();
}

// The lists, written once per process.
struct Lists {
    QTemporaryDir dir;
    std::map<qint64, QString> paths;

    QString path(qint64 n)
    {
        auto it = paths.find(n);
        if (it != paths.end())
            return it->second;
        const QString p = dir.filePath("list" + QString::number(n) + ".txt");
        if (!writeList(n, p))
            return {};
        // Read once, as the organiser's choosing of the file would: the click finds it cached.
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 20).isEmpty()) {
            }
        return paths[n] = p;
    }
    static Lists &get()
    {
        static Lists lists;
        return lists;
    }
};

// A program folder as the installed program has it: the pristine database and the pictures and
// sounds the default activity names, so that no notice about a missing file stops the click.
bool makeProgramFolder(const QString &folder)
{
    const QString app = QStringLiteral(CLWIN_APP_DIR);
    if (!QFile::copy(app + "/ini.mdb", folder + "/ini.mdb"))
        return false;
    for (const char *name : {"bkimg.jpg", "bk.wav", "ok.wav", "clwin.png"})
        QFile::link(app + '/' + name, folder + '/' + name);
    return true;
}

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// ---- the process that clicks ------------------------------------------------------------

// Sees the run window's first exposure and any message box, which would stop the click here.
class Watch : public QObject
{
public:
    QElapsedTimer clock;
    qint64 exposedNs = -1;
    rusage atExpose{};

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Expose && exposedNs < 0) {
            auto *w = qobject_cast<QWindow *>(o);
            TfrmWin *main = app::windows() ? app::windows()->mainWindow() : nullptr;
            if (w && w->isExposed() && main && main->frmRun && main->frmRun->windowHandle() == w) {
                exposedNs = clock.nsecsElapsed();
                getrusage(RUSAGE_SELF, &atExpose);
                QTimer::singleShot(0, main->frmRun, [run = main->frmRun] { run->close(); });
            }
        }
        if (e->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(o)) {
                std::fprintf(stderr, "a message box came first: %s\n", qPrintable(box->text()));
                std::_Exit(3);
            }
        }
        return false;
    }
};

int clickOnce(const QString &folder, const QString &list, bool ready, bool rule)
{
    // As the program's start-up prepares itself.
    platform::setApplicationTitle(QStringLiteral("澄朗软件"));
    platform::useChineseQtTexts();
    platform::useChineseWindowFont();
    store::installFaceSubstitutes();
    platform::setProgramFolder(folder);
    {
        // The first activity draws from the list, without a winning animation: a cold animation
        // player would make the click wait for its warm-up, which bench_magic measures.
        store::ensureWorkingDatabase();
        store::Database db;
        store::Query qry(&db);
        if (!store::connectWorkingDatabase(db) ||
            !store::runSql(
                qry, "update w_bingo set PersonList='" + QString(list).replace('\'', "''") + "',Movie='' where id=1",
                true))
            return 4;
    }
    std::unique_ptr<app::Windows> windows = app::createWindows();
    TfrmWin *main = windows->mainWindow();
    if (!main)
        return 5;
    // The top class drawn only from those whose line is not the list's first ("第1列 不是 …"):
    // the rule is read over every line at the start.
    if (rule && !main->activity.classes.isEmpty()) {
        QFile f(list);
        QByteArray first;
        if (f.open(QIODevice::ReadOnly))
            first = f.readLine().trimmed();
        main->activity.classes[0].rec.Scope =
            entrants::EligibilityRule{entrants::EligibilityRule::Kind::ColumnNotIn, QStringLiteral("第1列"),
                                      {platform::fromAnsi(first)}, {}}
                .stored();
    }
    main->show();
    // As the start-up does: the animation player is made ready once the main window is up.
    QTimer::singleShot(500, [] { magic::PrepareWinningAnimation(); });
    if (!QTest::qWaitForWindowExposed(main))
        return 6;
    // The main window makes the list's memory ready once it shows the list. Without that (given
    // back as soon as it is there, and the system given the seconds below to take it over), the
    // click faults in every page itself.
    if (!ready) {
        if (!QTest::qWaitFor([] { return entrants::bigmem::readyBytes() > 0; }, 10000))
            return 9; // the list is too short to have memory made ready: nothing to leave out
        entrants::bigmem::dropReady();
    }
    // The operator clicks seconds after the program came up, when its start-up work is done.
    QTest::qWait(3000);

    QTimer::singleShot(120000, [] {
        std::fprintf(stderr, "the run window did not show\n");
        std::_Exit(7);
    });
    Watch watch;
    qApp->installEventFilter(&watch);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    watch.clock.start();
    QTest::mouseClick(main->btnStart, Qt::LeftButton);
    qApp->removeEventFilter(&watch);
    if (watch.exposedNs < 0)
        return 8;
    std::printf("click_ns %lld faults %ld cpu_s %.6f\n", static_cast<long long>(watch.exposedNs),
                watch.atExpose.ru_minflt - before.ru_minflt,
                seconds(watch.atExpose.ru_utime) + seconds(watch.atExpose.ru_stime) - seconds(before.ru_utime) -
                    seconds(before.ru_stime));
    std::fflush(stdout);
    return 0;
}

// ---- the benchmarks ---------------------------------------------------------------------

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ColdClick(benchmark::State &state)
{
    const QString list = Lists::get().path(state.range(0));
    if (list.isEmpty()) {
        state.SkipWithError("the list could not be written");
        return;
    }
    std::vector<double> times, faults, cpu;
    for (auto _ : state) {
        QTemporaryDir folder;
        if (!makeProgramFolder(folder.path())) {
            state.SkipWithError("no program folder");
            break;
        }
        QProcess p;
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--click-once"), folder.path(), list,
                        state.range(1) ? QStringLiteral("ready") : QStringLiteral("cold"),
                        state.range(2) ? QStringLiteral("rule") : QStringLiteral("whole")});
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished();
            state.SkipWithError(("the clicking process failed: exit " + std::to_string(p.exitCode())).c_str());
            break;
        }
        long long ns = 0;
        long minflt = 0;
        double cpuS = 0;
        if (std::sscanf(p.readAllStandardOutput().constData(), "click_ns %lld faults %ld cpu_s %lf", &ns, &minflt,
                        &cpuS) != 3) {
            state.SkipWithError("no time from the clicking process");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
        times.push_back(double(ns) / 1e6);
        faults.push_back(double(minflt));
        cpu.push_back(cpuS * 1e3);
    }
    state.counters["median_ms"] = median(times);
    state.counters["min_ms"] = times.empty() ? 0 : *std::min_element(times.begin(), times.end());
    state.counters["cpu_ms"] = median(cpu);         // all threads of the process
    state.counters["page_faults"] = median(faults); // minor faults during the click
}
// The second argument 0 leaves out the start-up's making ready of a long list's memory, to show
// what it saves; a third argument of 1 gives the top class a rule.
BENCHMARK(BM_ColdClick)
    ->Args({1000, 1, 0})
    ->Args({10'000'000, 1, 0})
    ->Args({10'000'000, 1, 1})
    ->Args({10'000'000, 0, 0})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One plain pass over the same file from a fresh process: `wc -l`, the file in the page cache.
void BM_PlainPass(benchmark::State &state)
{
    const QString list = Lists::get().path(state.range(0));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("wc"), {QStringLiteral("-l"), list});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("wc failed");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_PlainPass)->Arg(10'000'000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--write-list")
        return writeList(std::atoll(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window holds a browser for the animations; as root it runs without its sandbox.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX"); // the benchmark plays no sound aloud
    if (argc == 6 && std::string(argv[1]) == "--click-once") {
        QApplication app(argc, argv);
        return clickOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         std::string(argv[4]) == "ready", std::string(argv[5]) == "rule");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
