// Draws a whole run as fast as it can on the program folder given, resuming where an earlier
// process left off, the way the main window and the run window would. The crash test kills it
// at random moments, and changes the entrant list between some of them.
//   run_crash_driver <program folder> <seed>
#include "QuietRunView.h"
#include "activity/ActivityStore.h"
#include "platform/ProgramFolder.h"
#include "run/DrawEngine.h"
#include "store/Query.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace
{

class SilentView : public QuietRunView
{
public:
    explicit SilentView(const QString &folder) : m_marker(folder + "in-animation") {}
    // A short real pause per stop spreads a run over enough time for many kills to land in it.
    void wait(int) override { QThread::usleep(2000); }
    void showScreenText(const QString &text) override { m_screen = text; }
    // The animation takes most of a stop. What the audience sees is written out first, and a
    // marker file tells the test that a kill landed while the animation played.
    void showWinningAnimation(const QString &) override
    {
        std::printf("seen %s\n", m_screen.simplified().toUtf8().constData());
        std::fflush(stdout);
        QFile marker(m_marker);
        marker.open(QIODevice::WriteOnly);
        marker.close();
        QThread::usleep(4000);
        QFile::remove(m_marker);
    }

private:
    QString m_marker;
    QString m_screen;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    platform::setProgramFolder(QString::fromLocal8Bit(argv[1]));
    store::Database db;
    if (!store::connectWorkingDatabase(db))
        return 3;
    store::Query qry(&db);
    store::upgradeSchema(qry); // as every start of the program does

    ActivityModel act;
    act.id = 1;
    act.s.personList = platform::programFolder() + "list.txt";
    const struct {
        const char *name;
        int total, screen;
    } classes[] = {{"一等奖", 10, 1}, {"二等奖", 100, 2}, {"三等奖", 350, 3}};
    for (const auto &c : classes) {
        ClassNode node;
        node.text = QString::fromUtf8(c.name);
        node.rec.TotalNum = c.total;
        node.rec.ScreenNum = c.screen;
        act.classes.push_back(node);
    }
    // The run position as the main window loads it.
    // A run whose public value was typed or sealed stays (and an empty one leaves its record).
    ActivityStore(qry).removeRunsWithoutWinners();
    store::runSql(qry, "select * From w_bingo where id=1", false);
    const int runid = qry.fieldInt("runid");
    store::runSql(qry, "select * From w_run where id=" + QString::number(runid), false);
    if (!qry.eof()) {
        act.CurClass = qry.fieldInt("CurClass");
        act.CurBingoNum = qry.fieldInt("CurBingoNum");
    }
    const bool resumed = act.runInProgress();

    SilentView view(platform::programFolder());
    SteppingClock clock;
    run::SeededRandom rng(std::strtoull(argv[2], nullptr, 10));
    run::DrawEngine engine(act, qry, view, clock, rng);
    // From here on a kill may land in the resume itself.
    std::printf("started\n");
    std::fflush(stdout);
    // As the start command does: the list and the presets read once, the run found or created.
    if (!engine.prepare(run::loadRunInputs(act)).ok)
        return 5;
    engine.FormActivate();
    std::printf("%s\n", resumed ? "resumed" : "new");
    std::fflush(stdout);
    for (int presses = 0; act.CurClass != -1; ++presses) {
        if (presses > 100000)
            return 4; // the draw is stuck: the test reports it
        engine.btnStartClick();
    }
    return 0;
}
