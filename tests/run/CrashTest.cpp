// A process killed at any moment of a draw leaves a database from which the next showing resumes
// with every recorded winner, no winner twice, and the run position equal to the records; also
// when it is killed while the winning animation plays, and while a run resumes on an entrant list
// that changed since the run started.
#include "TestUtil.h"
#include "audit/Verify.h"
#include "store/Query.h"

#include <QProcess>
#include <QThread>

#include <cstdio>
#include <random>
#include <set>

namespace
{

struct Record {
    int classId;
    QString person;
    bool operator==(const Record &o) const { return classId == o.classId && person == o.person; }
};

struct RunState {
    int runId = -1;
    int curClass = -1;
    int curBingoNum = 0;
    bool ended = false;
    std::vector<Record> records; // in drawing order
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
    q.setSql("select classid,bingoperson from w_rundetail order by id");
    EXPECT_TRUE(q.open());
    for (; !q.eof(); q.next())
        st.records.push_back({q.fieldInt("classid"), q.fieldText("bingoperson")});
    return st;
}

void checkConsistent(const RunState &st, const RunState &before, int round)
{
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_GE(st.records.size(), before.records.size()) << "winners were lost";
    for (size_t k = 0; k < before.records.size(); ++k)
        ASSERT_EQ(st.records[k], before.records[k]) << "a recorded winner changed";
    // Line numbers move when the list changes: a person is known by the text.
    std::set<QString> persons;
    for (const auto &r : st.records)
        ASSERT_TRUE(persons.insert(r.person).second) << r.person.toStdString() << " won twice";
    for (size_t k = 1; k < st.records.size(); ++k)
        ASSERT_LE(st.records[k].classId, st.records[k - 1].classId) << "classes drawn out of order";
    if (st.curClass >= 0) {
        const auto inClass = std::count_if(st.records.begin(), st.records.end(),
                                           [&](const Record &r) { return r.classId == st.curClass; });
        ASSERT_EQ(st.curBingoNum, inClass) << "the run position disagrees with the records";
    }
}

} // namespace

TEST(Crash, KilledAtRandomMomentsTheRunResumesWithNothingLost)
{
    testutil::TempProgramFolder folder;
    QFile::copy(folder.file("ini.mdb"), folder.file("win.mdb"));
    QStringList list;
    for (int i = 0; i < 1000; ++i)
        list << "e" + QString::number(i);
    std::vector<audit::ListInput> listVersions; // every list a stop may have been drawn from
    const auto writeList = [&] {
        const QByteArray bytes = list.join("\r\n").toUtf8();
        ASSERT_TRUE(testutil::writeFile(folder.file("list.txt"), bytes));
        listVersions.push_back({"list.txt", true, bytes});
    };
    writeList();
    const QString dbFile = folder.file("win.mdb");

    std::mt19937 gen(2024);
    RunState before;
    int kills = 0, killsMidRun = 0, killsInAnimation = 0, killsInChangedResume = 0, listChanges = 0;
    bool finished = false;
    for (int round = 0; round < 600 && !finished; ++round) {
        // Now and then a latecomer is added at the top and a no-show (never drawn) taken out.
        const bool changeList = round % 7 == 3;
        if (changeList) {
            std::set<QString> winners;
            for (const Record &r : before.records)
                winners.insert(r.person);
            list.prepend("late" + QString::number(round));
            for (qsizetype k = list.size() / 2; k < list.size(); ++k) {
                if (!winners.count(list[k])) {
                    list.removeAt(k);
                    break;
                }
            }
            writeList();
            ++listChanges;
        }

        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(CLWIN_CRASH_DRIVER), {folder.path(), QString::number(round + 1)});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Let it reach the showing, then kill it somewhere inside the resume or the draw.
        ASSERT_TRUE(p.waitForReadyRead(20000)) << "the driver did not start";
        // After a list change, half the kills come early, where the resume matches the records.
        // The window widens as the rounds go on, so a loaded machine (slower to reach each stop)
        // still sees the run through to its end within the rounds.
        const int latest = changeList && std::uniform_int_distribution<int>(0, 1)(gen) ? 4000 : 40000 * (1 + round / 150);
        QThread::usleep(std::uniform_int_distribution<int>(0, latest)(gen));
        bool killed = false;
        if (p.state() == QProcess::Running) {
            p.kill();
            killed = true;
            ++kills;
        }
        ASSERT_TRUE(p.waitForFinished(20000));
        if (p.exitStatus() == QProcess::NormalExit) {
            ASSERT_EQ(p.exitCode(), 0) << "the driver got stuck or failed";
        }
        const QList<QByteArray> out = p.readAllStandardOutput().split('\n');

        const RunState st = readState(dbFile);
        checkConsistent(st, before, round);
        if (HasFatalFailure())
            return;
        if (killed && !out.contains("resumed") && !out.contains("new") && changeList && !before.records.empty())
            ++killsInChangedResume;
        if (killed && QFile::remove(folder.file("in-animation"))) {
            ++killsInAnimation;
            // The winners the audience saw when the animation began are on record.
            QByteArray seen;
            for (const QByteArray &line : out) {
                if (line.startsWith("seen "))
                    seen = line.mid(5);
            }
            std::set<QString> recorded;
            for (const Record &r : st.records)
                recorded.insert(r.person);
            for (const QByteArray &name : seen.split(' '))
                EXPECT_TRUE(recorded.count(QString::fromUtf8(name))) << name.toStdString() << " was seen but is lost";
        }
        if (st.records.size() > before.records.size() && !st.ended)
            ++killsMidRun;
        before = st;
        finished = st.ended;
    }
    std::printf("%d kills: %d inside the draw, %d during the animation, %d in a resume on a changed list; "
                "%d list changes\n",
                kills, killsMidRun, killsInAnimation, killsInChangedResume, listChanges);
    ASSERT_TRUE(finished) << "the run did not end: " << before.records.size() << " winners after " << kills
                          << " kills";
    EXPECT_GE(killsMidRun, 20) << "too few kills landed inside the draw to show anything";
    EXPECT_GE(killsInAnimation, 5) << "too few kills landed while the animation played";
    EXPECT_GE(killsInChangedResume, 1) << "no kill landed in a resume on a changed list";
    EXPECT_GE(listChanges, 5);
    EXPECT_EQ(before.records.size(), 460u) << "every class filled exactly, across " << kills << " kills";

    // Whatever moment the kills hit, every stop recorded still proves itself against the list it
    // was drawn from.
    store::Database db;
    ASSERT_TRUE(db.connect(store::connectionString(dbFile)));
    store::Query q(&db);
    q.setSql("select id from w_run where curclass=-1");
    ASSERT_TRUE(q.open());
    const int runId = q.fieldInt("id");
    audit::RunEvidence ev;
    QString error;
    ASSERT_TRUE(audit::loadRunEvidence(q, runId, ev, &error)) << error.toStdString();
    const audit::RunVerdict v = audit::verifyRun(ev, listVersions, {});
    // Consistent; the list changes between showings are its reservation.
    EXPECT_EQ(v.status, audit::RunVerdict::Status::Reserved) << v.lines.join('\n').toStdString();
    EXPECT_EQ(v.stops, 10 + 50 + 117); // screens of 1, 2 and 3
}
