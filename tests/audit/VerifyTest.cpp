// The check of runs drawn before anchoring, written into a real database the way those versions
// wrote them: a sound run is still consistent stop by stop (but never passes as anchored), and
// every kind of tampering fails, naming where.
#include "TestUtil.h"
#include "audit/Chain.h"
#include "audit/Digest.h"
#include "audit/Evidence.h"
#include "audit/Pick.h"
#include "audit/Verify.h"
#include "entrants/AnsiLines.h"
#include "entrants/IndexPool.h"
#include "store/Runner.h"

#include <QProcess>

using namespace audit;

namespace
{

// A run drawn with the audited pick and recorded as the draw records it: winner rows and the
// stop's record in one transaction.
struct SimRun {
    // Members are initialised in declaration order, so store comes first: listPath and the
    // constructor's queries depend on its folder and database.
    testutil::TempStore store;
    QString listPath = store.folder.file("list.txt");
    int runId = -1;
    // A fresh random seed per SimRun, so the winners differ each time; the tests check against
    // sim.seed and never against fixed winners.
    QByteArray seed = osRandom();
    // The chain's running head, which appendRecord advances with each record; stop() numbers its
    // record from head.stops, so head must stay in step with what is stored.
    ChainHead head;
    // Lines already won in this run; stop() takes each winner here and, when wins may not repeat,
    // keeps these lines out of later picks.
    entrants::IndexPool drawn;
    // Lines named in presets; every stop keeps them out of the random pick and lists them in the
    // record as excluded.
    std::vector<qint64> named;
    qint64 count = 0;

    // Prepares a run as the draw would: the list file, activity 1 pointed at it, a run row, its
    // secret (seed and commitment), and the Start record that carries the commitment, the list's
    // digest and its line count.
    explicit SimRun(int entrants, std::vector<qint64> namedInPresets = {}) : named(std::move(namedInPresets))
    {
        QByteArray list;
        for (int i = 0; i < entrants; ++i)
            list += "员工" + QByteArray::number(i).rightJustified(3, '0') + "\r\n";
        // The list is written in the ANSI encoding the program's list files use, and the Start
        // record's digest is taken of these bytes as read back.
        EXPECT_TRUE(testutil::writeFile(listPath, platform::toAnsi(QString::fromUtf8(list))));
        count = entrants;
        drawn.reset(count);
        exec("update w_bingo set PersonList='" + listPath + "' where id=1");
        exec("Insert into w_run(bingoid,btime,curclass,curbingonum) values(1,'2026-12-13 10:00:00',1,0)");
        store::Query q(&store.db);
        // The new run's id is read back as the largest id in w_run.
        q.setSql("select max(id) as id from w_run");
        EXPECT_TRUE(q.open());
        runId = q.fieldInt("id");
        QString err;
        // Seed and commitment go on the run row; two tamper cases later overwrite exactly these
        // columns.
        EXPECT_TRUE(saveRunSecret(store.qry, runId, seed, commitmentOf(seed), &err)) << err.toStdString();
        Record start;
        start.kind = Kind::Start;
        start.activity = 1;
        start.commitment = commitmentOf(seed);
        start.listDigest = fileDigest(testutil::readFile(listPath));
        start.listCount = count;
        EXPECT_TRUE(appendRecord(store.qry, runId, head, start, &err)) << err.toStdString();
    }

    void exec(const QString &sql)
    {
        store::Query q(&store.db);
        q.setSql(sql);
        // A fatal assertion here returns from exec only, reporting the SQL and the database's
        // error; the caller carries on.
        ASSERT_TRUE(q.execSql()) << sql.toStdString() << " " << q.lastError().toStdString();
    }

    // Draws and records one legacy stop: total is the class's size, before how many of it were
    // drawn earlier, screen how many this stop draws; with repeat, earlier winners may win again.
    void stop(int classId, const QString &className, int total, int before, int screen, bool repeat = false,
              std::vector<qint64> classPresets = {})
    {
        // fill holds the lines this stop may not pick: every earlier winner unless wins repeat,
        // and always the named lines.
        entrants::IndexPool fill;
        fill.reset(count);
        for (qint64 d = 0; d < count; ++d)
            if (!repeat && drawn.isTaken(d))
                fill.take(d);
        for (qint64 x : named)
            fill.take(x);
        Record rec;
        rec.kind = Kind::Stop;
        rec.legacy = true;
        // Stops are numbered 1, 2, … in the order they are appended; the report's 第N次抽取 labels use
        // these numbers.
        rec.stop = head.stops + 1;
        // Fresh randomness for this stop, kept in the record as hex, so a verifier holding the
        // seed can rebuild the same PickStream from seed, stop number, fresh bytes and the list
        // digest.
        const QByteArray fresh = osRandom();
        rec.fresh = hex(fresh);
        rec.classId = classId;
        rec.className = className;
        rec.repeatWins = repeat;
        rec.total = total;
        rec.drawnInClass = before;
        rec.screen = screen;
        rec.classPresets = classPresets;
        rec.excluded = named;
        PickStream s(seed, rec.stop, fresh, fromHex256(head.listDigest));
        // Without repeat the drawn pool is passed as well; with repeat, nullptr, so earlier
        // winners stay eligible.
        const StopPick pick = pickStop(s, {screen, total, before, classPresets}, fill, repeat ? nullptr : &drawn);
        entrants::EntrantList list;
        // The list is reread to take each winner's text as stored in the file, converted from
        // ANSI.
        list.setContent(testutil::readFile(listPath));
        // Winner rows and the stop's record are committed together; a failed insert returns before
        // the commit.
        ASSERT_TRUE(store.qry.beginTransaction());
        for (const PickedWinner &w : pick.winners) {
            const QString text = platform::fromAnsi(list.line(w.line).toByteArray());
            store.qry.setSql("insert into w_Rundetail(runid,classid,classname,bingoperson,personline) "
                             "values(:runid,:classid,:classname,:bingoperson,:personline)");
            store.qry.setParam("runid", runId);
            store.qry.setParam("classid", classId);
            store.qry.setParam("classname", className);
            store.qry.setParam("bingoperson", text);
            // personline is stored as text; appendLegacyVoid parses it back with toLongLong.
            store.qry.setParam("personline", QString::number(w.line));
            ASSERT_TRUE(store.qry.execSql());
            // Each winner in the record keeps its line, text, preset flag and the id of its
            // w_Rundetail row, which ties the record to the row.
            rec.winners.push_back({w.line, text, w.preset, store.qry.lastInsertId()});
            // Taken after the insert, so the next stop without repeat keeps this line out.
            drawn.take(w.line);
        }
        QString err;
        ASSERT_TRUE(appendRecord(store.qry, runId, head, rec, &err)) << err.toStdString();
        ASSERT_TRUE(store.qry.commit());
    }

    void end()
    {
        // curclass is set to -1 before the End record is appended; the End record is written
        // outside a transaction.
        exec("update w_run set curclass=-1,curbingonum=0 where id=" + QString::number(runId));
        Record rec;
        rec.kind = Kind::End;
        rec.legacy = true;
        QString err;
        ASSERT_TRUE(appendRecord(store.qry, runId, head, rec, &err)) << err.toStdString();
    }

    // A run of two classes with a preset, four stops, ended.
    void drawTypicalRun()
    {
        stop(1, "二等奖", 6, 0, 3);
        // The second stop fills the class's last three places and carries the one named line as
        // its preset.
        stop(1, "二等奖", 6, 3, 3, false, {named[0]});
        stop(0, "一等奖", 2, 0, 1);
        stop(0, "一等奖", 2, 1, 1);
        end();
    }

    // The default -1 is passed straight to verifyDatabase; the test of an unfinished run passes
    // its id.
    VerifyResult verify(int run = -1) { return verifyDatabase(store.qry, run); }
    // Appends a legacy Void record for a winner row, taking its line and text from the row itself.
    void appendLegacyVoid(qint64 detail)
    {
        store::Query q(&store.db);
        q.setSql("select personline,bingoperson from w_rundetail where id=" + QString::number(detail));
        ASSERT_TRUE(q.open());
        Record rec;
        rec.kind = Kind::Void;
        rec.legacy = true;
        rec.detail = detail;
        rec.line = q.fieldText("personline").toLongLong();
        rec.text = q.fieldText("bingoperson");
        QString err;
        // head is reloaded from the database first, so the void follows whatever record is stored
        // last.
        ASSERT_TRUE(readHead(store.qry, runId, head, &err));
        ASSERT_TRUE(appendRecord(store.qry, runId, head, rec, &err)) << err.toStdString();
    }
    QString scalarText(const QString &sql)
    {
        store::Query q(&store.db);
        q.setSql(sql);
        EXPECT_TRUE(q.open());
        // Returns column v if the query has it, otherwise id; the calls here alias their value as
        // id.
        return q.fieldText(q.hasField("v") ? "v" : "id");
    }
};

QString joined(const VerifyResult &r)
{
    return r.lines.join('\n');
}

// The report line of a record, found by its label.
QString lineOf(const VerifyResult &r, const QString &label)
{
    // The first line whose trimmed text starts with the label; empty when none does, so a
    // contains() check on it then fails.
    for (const QString &l : r.lines)
        if (l.trimmed().startsWith(label))
            return l;
    return {};
}

} // namespace

TEST(Verify, ASoundRunVerifiesStopByStop)
{
    SimRun sim(40, {5});
    sim.drawTypicalRun();
    const VerifyResult r = sim.verify();
    // A sound run drawn before anchoring comes out Reserved, not as a full pass.
    EXPECT_EQ(r.outcome, VerifyResult::Outcome::Reserved) << joined(r).toStdString();
    for (int s = 1; s <= 4; ++s)
        EXPECT_TRUE(lineOf(r, QStringLiteral("第%1次抽取").arg(s)).contains("OK")) << joined(r).toStdString();
    EXPECT_TRUE(joined(r).contains(shortCommitment(commitmentOf(sim.seed))));
    // The first stop's line reports the one named person kept out, since every stop records named
    // as excluded.
    EXPECT_TRUE(lineOf(r, "第1次抽取").contains("内定名单中的 1 人不参与随机抽取"));
    EXPECT_TRUE(joined(r).contains("旧格式的抽奖（未锚定"));
}

TEST(Verify, EachTamperFailsNamingWhere)
{
    struct Tamper {
        const char *name;
        std::function<void(SimRun &)> apply;
        QString failing; // the label whose line must say 不符 ("" = the run itself)
    } tampers[] = {
        {"a winner's text changed",
         [](SimRun &s) { s.exec("update w_rundetail set bingoperson='别人' where id=(select min(id) from w_rundetail where classid=0)"); },
         "第3次抽取"},
        {"a winner's text changed in the record itself",
         [](SimRun &s) {
             // Changes every winner's text inside record seq 3; seq N here is stop N's record, as
             // the expected labels show.
             s.exec("update w_audit set body=replace(body,'\"text\":\"员工','\"text\":\"员X') where seq=3");
         },
         "第3次抽取"},
        {"a record deleted", [](SimRun &s) { s.exec("delete from w_audit where seq=2"); }, "第3次抽取"},
        {"two records swapped",
         [](SimRun &s) {
             // seq -1 parks one row, so the two rows never share a seq while being swapped.
             s.exec("update w_audit set seq=-1 where seq=2");
             s.exec("update w_audit set seq=2 where seq=3");
             s.exec("update w_audit set seq=3 where seq=-1");
         },
         "第2次抽取"},
        {"a line of the list changed",
         [](SimRun &s) {
             QByteArray list = testutil::readFile(s.listPath);
             // 员工039 is the list's last line; the file on disk no longer matches the digest
             // recorded at the start.
             list.replace(platform::toAnsi("员工039"), platform::toAnsi("员工X39"));
             testutil::writeFile(s.listPath, list);
         },
         "第1次抽取"},
        {"the seed replaced",
         [](SimRun &s) { s.exec("update w_run set seed='" + hex(osRandom()) + "'"); },
         "第1次抽取"},
        {"the commitment replaced",
         [](SimRun &s) { s.exec("update w_run set commitment='" + commitmentOf("another seed") + "'"); },
         "起始记录"},
        {"the last stop's record deleted",
         [](SimRun &s) { s.exec("delete from w_audit where seq=4"); },
         "结束记录"},
        {"a winner row added",
         [](SimRun &s) {
             // A winner row that no record lists; the failure is expected as an indented 不符 line
             // in the report, not on a stop's line.
             s.exec("insert into w_rundetail(runid,classid,classname,bingoperson,personline) values(" +
                    QString::number(s.runId) + ",0,'一等奖','员工007','7')");
         },
         ""},
    };
    // Each tamper gets a fresh run, checked sound first, so the failure can only come from the
    // tamper.
    for (const Tamper &t : tampers) {
        SCOPED_TRACE(t.name);
        SimRun sim(40, {5});
        sim.drawTypicalRun();
        ASSERT_EQ(sim.verify().outcome, VerifyResult::Outcome::Reserved);
        t.apply(sim);
        const VerifyResult r = sim.verify();
        EXPECT_EQ(r.outcome, VerifyResult::Outcome::Failed) << joined(r).toStdString();
        if (t.failing.isEmpty())
            EXPECT_TRUE(joined(r).contains("  不符：")) << joined(r).toStdString();
        else
            EXPECT_TRUE(lineOf(r, t.failing).contains("不符")) << joined(r).toStdString();
    }
}

TEST(Verify, RepeatWinsVoidsAndAnUnfinishedRun)
{
    SimRun sim(12);
    // Two stops with repeat on, four of eight places each, from 12 entrants and no named lines.
    sim.stop(1, "二等奖", 8, 0, 4, true);
    sim.stop(1, "二等奖", 8, 4, 4, true);
    QString err;
    const qint64 firstWinner = sim.scalarText("select min(id) as id from w_rundetail").toLongLong();
    sim.appendLegacyVoid(firstWinner);
    // The program stores the void beside the winner rows too; the check compares the two.
    sim.exec(QString("insert into w_void(runid,detailid,vtime) values(%1,%2,'2026-12-13 10:05:00')")
                 .arg(sim.runId)
                 .arg(firstWinner));
    // head is reloaded after the void so the next stop's record follows it in the chain.
    ASSERT_TRUE(readHead(sim.store.qry, sim.runId, sim.head, &err));
    // No end() follows: the run stays unfinished.
    sim.stop(0, "一等奖", 1, 0, 1, true);

    // In progress: checked with the seed kept in the database, and said to be unrevealed.
    VerifyResult r = sim.verify(sim.runId);
    EXPECT_EQ(r.outcome, VerifyResult::Outcome::Reserved) << joined(r).toStdString();
    EXPECT_TRUE(joined(r).contains("种子尚未公开"));
    EXPECT_TRUE(lineOf(r, "作废记录").contains("OK"));

    // Its export holds no seed: the chain and list are checked, the winners not recomputed.
    RunEvidence ev;
    ASSERT_TRUE(loadRunEvidence(sim.store.qry, sim.runId, ev, &err));
    const QByteArray json = auditExportJson(ev);
    EXPECT_FALSE(json.contains(hex(sim.seed).toLatin1()));
    // The list is read from the same file, and the export is checked without a seed.
    r = verifyExport(json, {readListFile(sim.listPath)}, {});
    EXPECT_EQ(r.outcome, VerifyResult::Outcome::Reserved) << joined(r).toStdString();
    EXPECT_TRUE(lineOf(r, "第3次抽取").contains("未重算"));

    // Voiding the same winner twice, or one that never won, does not verify.
    sim.appendLegacyVoid(firstWinner);
    EXPECT_EQ(sim.verify(sim.runId).outcome, VerifyResult::Outcome::Failed);
    // A void for a row id no winner has is refused as it is appended.
    EXPECT_FALSE(appendVoid(sim.store.qry, sim.runId, 999999, &err));
}

TEST(Verify, ExportOfAnEndedRunCarriesTheSeedAndVerifiesAgainstTheList)
{
    SimRun sim(30, {2});
    sim.drawTypicalRun();
    RunEvidence ev;
    QString err;
    ASSERT_TRUE(loadRunEvidence(sim.store.qry, sim.runId, ev, &err));
    const QByteArray json = auditExportJson(ev);
    EXPECT_TRUE(json.contains(hex(sim.seed).toLatin1()));
    VerifyResult r = verifyExport(json, {readListFile(sim.listPath)}, {});
    EXPECT_EQ(r.outcome, VerifyResult::Outcome::Reserved) << joined(r).toStdString();
    // Exactly four lines contain OK, one for each stop.
    EXPECT_EQ(r.lines.filter("OK").size(), 4);

    // A changed export: a record's text, or the seed.
    QByteArray edited = json;
    // The second stop was recorded with before = 3; ASSERT_NE proves the export spells that field
    // this way, so the edit really happened.
    edited.replace("\"before\":3", "\"before\":2");
    ASSERT_NE(edited, json);
    EXPECT_EQ(verifyExport(edited, {readListFile(sim.listPath)}, {}).outcome, VerifyResult::Outcome::Failed);
    edited = json;
    edited.replace(hex(sim.seed).toLatin1(), hex(osRandom()).toLatin1());
    r = verifyExport(edited, {readListFile(sim.listPath)}, {});
    EXPECT_EQ(r.outcome, VerifyResult::Outcome::Failed);
    EXPECT_TRUE(joined(r).contains("种子与承诺不符"));

    // An empty JSON object and a missing list file are read errors, not failures of the check.
    EXPECT_EQ(verifyExport("{}", {readListFile(sim.listPath)}).outcome, VerifyResult::Outcome::ReadError);
    EXPECT_EQ(verifyExport(json, {readListFile(sim.store.folder.file("none.txt"))}).outcome,
              VerifyResult::Outcome::ReadError);
}

TEST(Verify, TheProgramExitsThreeOneOrTwoOnAnOlderRun)
{
    SimRun sim(30, {2});
    sim.drawTypicalRun();
    RunEvidence ev;
    QString err;
    ASSERT_TRUE(loadRunEvidence(sim.store.qry, sim.runId, ev, &err));
    const QString auditFile = sim.store.folder.file("audit.json");
    ASSERT_TRUE(testutil::writeFile(auditFile, auditExportJson(ev)));
    const QString folder = sim.store.folder.path();

    // Runs the verify program at the path given by CLWIN_VERIFY and returns its exit code, or -1
    // when it did not exit normally.
    auto run = [](const QStringList &args, QString *out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(CLWIN_VERIFY), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out;
    // 3 is the exit code for a sound older run, given the store folder, a run id with the folder,
    // or an export with its list.
    EXPECT_EQ(run({folder}, &out), 3) << out.toStdString();
    EXPECT_TRUE(out.contains("第4次抽取（一等奖）：OK"));
    EXPECT_EQ(run({"--run", QString::number(sim.runId), folder}), 3);
    EXPECT_EQ(run({"--audit", auditFile, "--list", sim.listPath}), 3);

    sim.exec("delete from w_audit where seq=2");
    // A deleted record gives exit code 1, with the failing stop named in the output.
    EXPECT_EQ(run({folder}, &out), 1);
    EXPECT_TRUE(out.contains("第3次抽取（一等奖）：不符"));

    // Code 2 for bad input: no arguments, a run id that is not a number or not present, a missing
    // folder, and an export without its list.
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({"--run", "x", folder}), 2);
    EXPECT_EQ(run({"--run", "99999", folder}), 2);
    EXPECT_EQ(run({sim.store.folder.file("missing")}), 2);
    EXPECT_EQ(run({"--audit", auditFile}), 2);
}
