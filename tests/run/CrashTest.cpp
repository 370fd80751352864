// A process killed at any moment of a draw leaves a database from which the next showing resumes
// with every recorded winner, no winner twice, and the run position equal to the records.
#include "TestUtil.h"
#include "audit/Verify.h"
#include "store/Query.h"

#include <QProcess>
#include <QThread>

#include <random>
#include <set>

namespace
{

struct RunState {
    int runId = -1;
    int curClass = -1;
    int curBingoNum = 0;
    bool ended = false;
    std::vector<std::pair<int, int>> records; // (classid, personline) in drawing order
};

RunState readState(const QString &dbFile)
{
    store::Database db;
    EXPECT_TRUE(db.connect(store::connectionString(dbFile)));
    store::Query q(&db);
    RunState st;
    q.setSql("select count(*) as n from w_run where curclass=-1");
    EXPECT_TRUE(q.open());
    st.ended = q.fieldInt("n") > 0;
    q.setSql("select runid from w_bingo where id=1");
    EXPECT_TRUE(q.open());
    st.runId = q.fieldInt("runid");
    q.setSql("select curclass,curbingonum from w_run where id=" + QString::number(st.runId));
    EXPECT_TRUE(q.open());
    if (!q.eof()) {
        st.curClass = q.fieldInt("curclass");
        st.curBingoNum = q.fieldInt("curbingonum");
    }
    // Every winner of the activity: runs without records are dropped at the next loading anyway.
    q.setSql("select classid,personline from w_rundetail order by id");
    EXPECT_TRUE(q.open());
    for (; !q.eof(); q.next())
        st.records.emplace_back(q.fieldInt("classid"), q.fieldInt("personline"));
    return st;
}

void checkConsistent(const RunState &st, const RunState &before, int round)
{
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_GE(st.records.size(), before.records.size()) << "winners were lost";
    for (size_t k = 0; k < before.records.size(); ++k)
        ASSERT_EQ(st.records[k], before.records[k]) << "a recorded winner changed";
    std::set<int> persons;
    for (const auto &r : st.records)
        ASSERT_TRUE(persons.insert(r.second).second) << "entrant " << r.second << " won twice";
    for (size_t k = 1; k < st.records.size(); ++k)
        ASSERT_LE(st.records[k].first, st.records[k - 1].first) << "classes drawn out of order";
    if (st.curClass >= 0) {
        const auto inClass =
            std::count_if(st.records.begin(), st.records.end(), [&](const auto &r) { return r.first == st.curClass; });
        ASSERT_EQ(st.curBingoNum, inClass) << "the run position disagrees with the records";
    }
}

} // namespace

TEST(Crash, KilledAtRandomMomentsTheRunResumesWithNothingLost)
{
    testutil::TempProgramFolder folder;
    QFile::copy(folder.file("ini.mdb"), folder.file("win.mdb"));
    QByteArray list;
    for (int i = 0; i < 1000; ++i)
        list += "entrant " + QByteArray::number(i) + "\r\n";
    ASSERT_TRUE(testutil::writeFile(folder.file("list.txt"), list));
    const QString dbFile = folder.file("win.mdb");

    std::mt19937 gen(2024);
    RunState before;
    int kills = 0;
    int killsMidRun = 0;
    bool finished = false;
    // Each stop also writes its audit record; a loaded machine may need more rounds to finish.
    for (int round = 0; round < 600 && !finished; ++round) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(CLWIN_CRASH_DRIVER), {folder.path(), QString::number(round + 1)});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Let it reach the draw, then kill it somewhere inside it.
        ASSERT_TRUE(p.waitForReadyRead(20000)) << "the driver did not open the run";
        QThread::usleep(std::uniform_int_distribution<int>(0, 30000)(gen));
        if (p.state() == QProcess::Running) {
            p.kill();
            ++kills;
        }
        ASSERT_TRUE(p.waitForFinished(20000));
        if (p.exitStatus() == QProcess::NormalExit) {
            ASSERT_EQ(p.exitCode(), 0) << "the driver got stuck or failed";
        }

        const RunState st = readState(dbFile);
        checkConsistent(st, before, round);
        if (st.records.size() > before.records.size() && !st.ended)
            ++killsMidRun;
        before = st;
        finished = st.ended;
    }
    ASSERT_TRUE(finished) << "the run did not end: " << before.records.size() << " records, " << killsMidRun << " mid-run kills of " << kills;
    EXPECT_GE(killsMidRun, 20) << "too few kills landed inside the draw to show anything";
    EXPECT_EQ(before.records.size(), 460u) << "every class filled exactly, across " << kills << " kills";

    // Whatever moment the kills hit, every stop recorded still proves itself.
    store::Database db;
    ASSERT_TRUE(db.connect(store::connectionString(dbFile)));
    store::Query q(&db);
    q.setSql("update w_bingo set PersonList='" + folder.file("list.txt") + "' where id=1");
    ASSERT_TRUE(q.execSql());
    const audit::VerifyResult v = audit::verifyDatabase(q, -1);
    EXPECT_EQ(v.outcome, audit::VerifyResult::Outcome::Verified) << v.lines.join('\n').toStdString();
}
