// Moving an activity in one zip file: a run stopped halfway resumes in another program folder and
// finishes exactly as it would have at home, its audit verifies there, an edited file fails the
// check, and broken or hostile files are refused without changing anything.
#include "../run/EngineRig.h"

#include "activity/ActivityStore.h"
#include "audit/Digest.h"
#include "audit/Verify.h"
#include "checkin/CheckinStore.h"
#include "entrants/Eligibility.h"
#include "entrants/ListColumns.h"
#include "magic/AnimationFiles.h"
#include "platform/IniFile.h"
#include "platform/Sha256.h"
#include "transfer/ActivityTransfer.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

#include <sqlite3.h>
#include <zip.h>

using namespace enginetest;
using Outcome = audit::VerifyResult::Outcome;

namespace
{

// Joins the verifier's report lines with newlines, so a failed expectation prints the whole report
// rather than one line.
QString joined(const audit::VerifyResult &r)
{
    return r.lines.join('\n');
}

// Draws screens until CurClass is -1, presses once more, and then requires CurClass to be -1. The
// 200-screen cap turns a run that never ends into a failed assertion instead of an endless loop.
void drawToEnd(Rig &r)
{
    for (int screens = 0; r.act.CurClass != -1 && screens < 200; ++screens)
        r.drawScreen();
    r.press();
    ASSERT_EQ(r.act.CurClass, -1);
}

// One screen, the last winner of it voided, then the rest of the run: the same on both machines.
void finish(Rig &r)
{
    r.drawScreen();
    // winners() also treats id order as drawing order, so the largest detail id of this run is the
    // last winner drawn on the screen just shown.
    const int id = r.scalar("select max(id) as n from w_rundetail where runid=" + QString::number(r.engine->runId()));
    ASSERT_TRUE(r.engine->voidWinner(id));
    drawToEnd(r);
}

// Three classes over 30 entrants, a preset file, the activity saved as the main window saves it.
void setUp(Rig &r)
{
    r.setClasses({{"一等奖", 2, 1}, {"二等奖", 5, 2}, {"三等奖", 6, 3}});
    // The entrant list sits in the program folder, so export must carry it and import must place
    // it elsewhere; the first test expects it under imported/ afterwards.
    r.act.s.personList = r.store.folder.file("员工名单.txt");
    r.writeEntrants(30);
    // bingo1.txt is the preset file of tab 1, the tab every test exports from; the first test
    // expects the same file to appear as bingo3.txt after an import into tab 3.
    r.writePresets("bingo1.txt", {"[二等奖]", "p7"});
    r.act.s.title = "年会";
    // The program's own sound, which every program folder holds, and a picture only this one has.
    ASSERT_TRUE(testutil::writeFile(r.store.folder.file("ok.wav"), "RIFF-ok"));
    ASSERT_TRUE(testutil::writeFile(r.store.folder.file("bg.png"), "PNG-bg"));
    // Both are bare names: after import the sound keeps its bare name because the target folder
    // has its own ok.wav, while the picture is copied and gets a path under imported/.
    r.act.s.music2 = "ok.wav";
    r.act.s.bkImg = "bg.png";
    // Export reads what ActivityStore saved, so every setting above must be made before this save.
    ASSERT_TRUE(ActivityStore(r.store.qry).save(r.act));
}

// The winners of a run in drawing order: class, line, text, voided.
QStringList winners(Rig &r, int runId)
{
    store::Query q(&r.store.db);
    // The subquery counts void records for each detail row, so the fourth field is 0 for a winner
    // who stands and nonzero for one voided. Comparing these lists across machines therefore
    // checks voids as well as picks.
    q.setSql("select d.classid,d.personline,d.bingoperson,(select count(*) from w_void v where v.detailid=d.id) as v "
             "from w_rundetail d where d.runid=" + QString::number(runId) + " order by d.id");
    EXPECT_TRUE(q.open());
    QStringList out;
    for (; !q.eof(); q.next())
        out << QStringLiteral("%1/%2/%3/%4").arg(q.fieldInt("classid")).arg(q.fieldInt("personline")).arg(q.fieldText("bingoperson")).arg(q.fieldInt("v"));
    return out;
}

// Runs the same arguments through the built verifier and then through the Python verifier. It
// returns both exit codes, the native one first, and appends everything either printed to *out so
// a mismatch can show both reports. The tests expect (1, 1) wherever the database check fails.
std::pair<int, int> bothChecks(const QStringList &args, QString *out)
{
    const auto run = [&](const QString &program, const QStringList &a) {
        QProcess p;
        p.start(program, a);
        // Each verifier gets up to 60 seconds; a timeout fails the expectation, but the output
        // printed so far is still collected.
        EXPECT_TRUE(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        EXPECT_FALSE(said.contains("Traceback")) << said.toStdString(); // an answer, never a crash
        *out += said;
        // A process that crashed or was killed yields -1 instead of its exit code, so a crash can
        // never pass for the expected 1.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    return {run(QStringLiteral(CLWIN_VERIFY), args),
            run(QStringLiteral("python3"), QStringList{QStringLiteral(CLWIN_VERIFY_PY)} + args)};
}

// Everything the database holds, as text, and every file of the folder with its digest.
QString snapshot(Rig &r)
{
    QString out;
    // Dumps these six tables in full. A column name missing from a table is skipped through
    // hasField, so one list of names serves every table.
    for (const char *table : {"w_bingo", "w_bingoclass", "w_run", "w_rundetail", "w_void", "w_audit"}) {
        store::Query q(&r.store.db);
        // Rows are sorted by the first column, so two snapshots of unchanged tables compare equal.
        q.setSql(QStringLiteral("select * from %1 order by 1").arg(table));
        EXPECT_TRUE(q.open());
        for (; !q.eof(); q.next()) {
            for (const char *col : {"id", "title", "PersonList", "runid", "mid", "ClassName", "bingoid", "commitment",
                                    "bingoperson", "detailid", "body"})
                out += q.hasField(col) ? q.fieldText(col) + "|" : QString();
            out += "\n";
        }
    }
    // Hidden entries and subfolders are included, so a file left anywhere under the program
    // folder, such as imported/ or Magic/, changes the snapshot.
    QDirIterator it(r.store.folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        const QString p = it.next();
        // The database file and its companion files are left out; the table dump above already
        // covers what they hold.
        if (p.endsWith("win.mdb") || p.contains("win.mdb-"))
            continue;
        files << p + " " + platform::sha256Hex(testutil::readFile(p));
    }
    // Sorted because QDirIterator gives no fixed order, and two snapshots must compare equal.
    files.sort();
    return out + files.join('\n');
}

// A zip of the given members, written as they are, with no manifest of its own.
QByteArray rawZip(const std::vector<std::pair<QByteArray, QByteArray>> &members)
{
    // The archive is written in a temporary folder and read back as bytes before dir goes out of
    // scope and removes the folder.
    QTemporaryDir dir;
    const QString path = dir.filePath("z.zip");
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    std::vector<QByteArray> keep = {};
    for (const auto &[name, bytes] : members) {
        // With freep 0, libzip neither copies nor frees the buffer; the bytes must stay valid
        // until zip_close, and they do because members outlives this function.
        zip_source_t *s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // Names are marked as UTF-8, so members with Chinese names keep them.
        EXPECT_GE(zip_file_add(z, name.constData(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    return testutil::readFile(path);
}

QByteArray manifestFor(const std::vector<std::pair<QByteArray, QByteArray>> &members, int version = 1)
{
    QJsonArray files;
    for (const auto &[name, bytes] : members)
        files.append(QJsonObject{{"name", QString::fromUtf8(name)}, {"size", double(bytes.size())}, {"sha256", platform::sha256Hex(bytes)}});
    // The default indented toJson writes "key": value with a space after the colon. The bomb case
    // in the third test relies on that spacing when it rewrites a size as text.
    return QJsonDocument(QJsonObject{{"format", "clwin-activity"}, {"version", version}, {"program", "8.2"}, {"time", "2024-01-01 00:00:00"}, {"files", files}})
        .toJson();
}

// The members of an exported file.
std::vector<std::pair<QByteArray, QByteArray>> membersOf(const QString &path)
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    int err = 0;
    // Opened read-only and later discarded rather than closed, so nothing is ever written back to
    // the exported file.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    EXPECT_NE(z, nullptr);
    for (zip_int64_t i = 0; z && i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // Each buffer is sized from the member's stat before reading, and the read must then
        // return exactly that many bytes.
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        EXPECT_EQ(zip_fread(f, bytes.data(), st.size), zip_int64_t(st.size));
        zip_fclose(f);
        // Members keep the archive's order, with the exporter's own manifest among them.
        out.emplace_back(st.name, bytes);
    }
    zip_discard(z);
    return out;
}

// The members again, `edit` applied, with a manifest that matches them: what someone who edits the
// file and knows the format writes.
QByteArray rebuilt(std::vector<std::pair<QByteArray, QByteArray>> members,
                   const std::function<void(std::vector<std::pair<QByteArray, QByteArray>> &)> &edit)
{
    // The old manifest is removed before the edit. Exactly one manifest, describing the edited
    // members, is then added last, so the import's size and digest checks pass and only deeper
    // checks can catch the edit.
    std::erase_if(members, [](const auto &m) { return m.first == "manifest.json"; });
    edit(members);
    members.emplace_back("manifest.json", manifestFor(members));
    return rawZip(members);
}

// Returns a reference into the vector, so callers change a member in place. A missing name records
// a test failure and returns a shared static empty array, so the caller goes on without crashing.
QByteArray &member(std::vector<std::pair<QByteArray, QByteArray>> &ms, const QByteArray &name)
{
    for (auto &m : ms) {
        if (m.first == name)
            return m.second;
    }
    static QByteArray none;
    ADD_FAILURE() << "no member " << name.toStdString();
    return none;
}

// Edits activity.json as an object.
void editActivity(std::vector<std::pair<QByteArray, QByteArray>> &ms, const std::function<void(QJsonObject &)> &f)
{
    // The member is parsed, handed to f, and then written back in compact form, which replaces its
    // bytes; rebuilt() recomputes the manifest digest afterwards.
    QJsonObject o = QJsonDocument::fromJson(member(ms, "activity.json")).object();
    f(o);
    member(ms, "activity.json") = QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Sets field `key` of winner `k` of the first run.
void editWinner(QJsonObject &o, int k, const char *key, const QJsonValue &v)
{
    // Qt JSON reads return copies, so each level from runs down to the winner's row is taken out,
    // changed and stored back in reverse order. Setting only row would leave o unchanged.
    QJsonArray runs = o["runs"].toArray();
    QJsonObject run = runs[0].toObject();
    QJsonArray ws = run["winners"].toArray();
    QJsonObject w = ws[k].toObject();
    QJsonObject row = w["row"].toObject();
    row[key] = v;
    w["row"] = row;
    ws[k] = w;
    run["winners"] = ws;
    runs[0] = run;
    o["runs"] = runs;
}

// Patches the uncompressed size of `name` in the zip's headers (local and central).
QByteArray withAnnouncedSize(QByteArray zipBytes, const QByteArray &name, quint32 size)
{
    // Walks every occurrence of a header signature. Wherever the stored name equals name, it
    // overwrites the four-byte uncompressed size in little-endian order, so the archive announces
    // a size its data does not have.
    const auto patch = [&](const QByteArray &sig, int nameLenAt, int nameAt, int sizeAt) {
        for (qsizetype p = zipBytes.indexOf(sig); p >= 0; p = zipBytes.indexOf(sig, p + 4)) {
            // The name length is a 16-bit little-endian field: for example, bytes 0x11 0x00 give a
            // length of 17.
            const int len = quint8(zipBytes[p + nameLenAt]) | quint8(zipBytes[p + nameLenAt + 1]) << 8;
            if (zipBytes.mid(p + nameAt, len) != name)
                continue;
            for (int i = 0; i < 4; ++i)
                zipBytes[p + sizeAt + i] = char((size >> (8 * i)) & 0xff);
        }
    };
    // Local file header: name length at offset 26, name at 30, uncompressed size at 22.
    patch(QByteArray("PK\x03\x04", 4), 26, 30, 22);
    // Central directory header: name length at offset 28, name at 46, uncompressed size at 24.
    // Both headers must agree, or a reader could trust the one that was not patched.
    patch(QByteArray("PK\x01\x02", 4), 28, 46, 24);
    return zipBytes;
}

// Imports into tab 2 of a database that refuses rows of `table`, as a full disk would.
bool importRefusingRows(Rig &b, const char *table, const QString &zip, QString *error)
{
    // A BEFORE INSERT trigger that raises abort makes every insert into table fail with 'disk
    // full'. The import therefore fails only when it reaches that table, after earlier files and
    // rows are already written, which is what the undo checks need.
    const QByteArray trigger = QByteArray("create trigger refuse before insert on ") + table +
                               " begin select raise(abort,'disk full'); end";
    // The trigger is added through the raw SQLite handle on the same database the import writes
    // to.
    EXPECT_EQ(sqlite3_exec(b.store.db.handle(), trigger.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    return transfer::importActivity(b.store.qry, 2, zip, error);
}

// Keeps the temporary folder alive for as long as the zip path into it is in use; each test
// declares it before the block whose Rig writes the export, so the file outlives that Rig.
struct Exported {
    QTemporaryDir dir;
    QString zip;
};

} // namespace

TEST(Transfer, ARunStoppedHalfwayResumesInAnotherFolderAndFinishesAsItWouldHaveAtHome)
{
    Exported file;
    file.zip = file.dir.filePath("年会.zip");
    QStringList home;
    QString commitment;
    {
        Rig a;
        setUp(a);
        // A first run, cleared: its records go along.
        a.activate();
        a.type("9");
        a.drawScreen();
        a.engine->FormClose();
        // Discards the first run after its public value was already typed; the verifier later
        // reports exactly this, and it is the only reason the final check fails.
        ActivityStore(a.store.qry).clearDraw(a.act);
        a.reopen();
        a.type("2718");
        a.drawScreen();
        a.drawScreen();
        a.engine->FormClose(); // the laptop fails here
        bool unfinished = false;
        QString error;
        // Exported while the second run is still open. unfinished reports this, and the run's
        // state must travel along so it can resume.
        ASSERT_TRUE(transfer::exportActivity(a.store.qry, 1, file.zip, &error, &unfinished)) << error.toStdString();
        EXPECT_TRUE(unfinished);
        commitment = a.act.commitment;
        // What the run would have drawn at home.
        a.reopen();
        finish(a);
        home = winners(a, a.engine->runId());
    }
    // The bound is 2 + 5 + 6, the second numbers in setUp's class list. It keeps two short or
    // empty lists from passing the comparison as equal.
    ASSERT_GE(home.size(), 13);

    Rig b; // a fresh program folder; the run goes to the third tab
    // Any program folder holds ok.wav, so this one does too; without it the bare sound name would
    // have nothing to resolve to here.
    ASSERT_TRUE(testutil::writeFile(b.store.folder.file("ok.wav"), "RIFF-ok"));
    const QString before = snapshot(b);
    QString error;
    // Imported into tab 3 although it was exported from tab 1; the preset file and the rows must
    // follow the new tab number.
    ASSERT_TRUE(transfer::importActivity(b.store.qry, 3, file.zip, &error)) << error.toStdString();
    EXPECT_NE(snapshot(b), before);
    ActivityStore(b.store.qry).load(3, b.act);
    EXPECT_EQ(b.act.s.title, "年会");
    EXPECT_TRUE(b.act.runInProgress());
    EXPECT_EQ(b.act.commitment, commitment);
    EXPECT_TRUE(b.act.s.personList.startsWith(b.store.folder.path() + "imported/")) << b.act.s.personList.toStdString();
    EXPECT_TRUE(QFileInfo::exists(b.store.folder.file("bingo3.txt")));
    EXPECT_EQ(b.act.s.music2, "ok.wav");
    EXPECT_EQ(testutil::readFile(b.act.s.bkImg), "PNG-bg");
    EXPECT_TRUE(b.act.s.bkImg.startsWith(b.store.folder.path() + "imported/")) << b.act.s.bkImg.toStdString();
    // Importing it again is refused while its run is in progress there, and anywhere as a copy.
    EXPECT_FALSE(transfer::importActivity(b.store.qry, 3, file.zip, &error));
    EXPECT_TRUE(error.contains("正在进行")) << error.toStdString();
    // Another tab is refused too, so one exported run can never turn into two live copies in a
    // single folder.
    EXPECT_FALSE(transfer::importActivity(b.store.qry, 4, file.zip, &error));
    EXPECT_TRUE(error.contains("不能导入两次")) << error.toStdString();

    // Rebuilt over b.act as just loaded from tab 3, so the engine resumes the imported run and not
    // the state the rig held before.
    b.engine = std::make_unique<run::DrawEngine>(b.act, b.store.qry, b.view, b.clock, b.rng);
    b.activate();
    // The engine shows the shortened form of the commitment carried over from home; a mismatch
    // would mean the seed did not travel.
    EXPECT_EQ(b.view.commitment, audit::shortCommitment(commitment));
    // The public value is either not shown yet or the same 2718 typed at home, never a new one.
    EXPECT_TRUE(b.view.publicValue.isEmpty() || b.view.publicValue == "2718");
    finish(b);
    const QStringList moved = winners(b, b.engine->runId());
    EXPECT_EQ(moved, home);
    QSet<QString> people;
    for (const QString &w : moved)
        people.insert(w.section('/', 2, 2));
    // A set as large as the list proves no entrant text appears twice among the moved winners, the
    // voided one included.
    EXPECT_EQ(people.size(), moved.size()); // nobody twice

    // The activity's chain came along: the moved run follows the run cleared after its value was
    // typed, and fails for that alone, naming it; everything else checks out.
    const audit::VerifyResult v = audit::verifyDatabase(b.store.qry, -1);
    EXPECT_EQ(v.outcome, Outcome::Failed) << joined(v).toStdString();
    const QStringList failing = v.lines.filter("不符");
    ASSERT_FALSE(failing.isEmpty());
    for (const QString &line : failing) {
        // Result and summary lines repeat the verdict, so they are skipped; each other mismatch
        // line must name the run abandoned after its value was typed.
        if (!line.contains("结果：") && !line.startsWith("汇总")) {
            EXPECT_TRUE(line.contains("在输入公开随机数之后被放弃")) << joined(v).toStdString();
        }
    }
    EXPECT_TRUE(joined(v).contains("作废的中奖者 1 人")) << joined(v).toStdString();
    EXPECT_TRUE(joined(v).contains("在主窗口清除当前抽奖")) << joined(v).toStdString();
    EXPECT_TRUE(joined(v).contains("核对 2 次抽奖")) << joined(v).toStdString();
    QString out;
    // Both verifiers exit 1 on the whole folder, agreeing with the Failed outcome above.
    EXPECT_EQ(bothChecks({b.store.folder.path()}, &out), std::make_pair(1, 1)) << out.toStdString();
    // Limited to the moved run with --run, both still exit 1, since that run's chain follows the
    // abandoned one.
    EXPECT_EQ(bothChecks({"--run", QString::number(b.engine->runId()), b.store.folder.path()}, &out),
              std::make_pair(1, 1))
        << out.toStdString();
}

TEST(Transfer, AnEditedFileImportsButFailsTheCheck)
{
    Exported file;
    file.zip = file.dir.filePath("a.zip");
    {
        Rig a;
        setUp(a);
        a.activate();
        a.type("55");
        drawToEnd(a);
        QString error;
        ASSERT_TRUE(transfer::exportActivity(a.store.qry, 1, file.zip, &error)) << error.toStdString();
    }
    // Each tamper starts from these untouched members, so the edits never add up.
    const auto original = membersOf(file.zip);
    using Ms = std::vector<std::pair<QByteArray, QByteArray>>;
    struct Tamper {
        const char *name;
        std::function<void(Ms &)> edit;
    };
    const Tamper tampers[] = {
        {"a winner replaced",
         [](Ms &ms) {
             editActivity(ms, [](QJsonObject &o) {
                 // Another entrant than the one drawn: the next line of the list.
                 const int drawn = o["runs"][0]["winners"][0]["row"]["personline"].toInt();
                 const int other = (drawn + 1) % 30;
                 editWinner(o, 0, "bingoperson", "p" + QString::number(other));
                 // Text and line change together, so the row stays self-consistent and only the
                 // audit records can reveal the swap.
                 editWinner(o, 0, "personline", other);
             });
         }},
        {"a winner moved to another prize", [](Ms &ms) { editActivity(ms, [](QJsonObject &o) { editWinner(o, 0, "classname", "一等奖"); editWinner(o, 0, "classid", 0); }); }},
        {"a winner dropped",
         [](Ms &ms) {
             editActivity(ms, [](QJsonObject &o) {
                 QJsonArray runs = o["runs"].toArray();
                 QJsonObject run = runs[0].toObject();
                 QJsonArray ws = run["winners"].toArray();
                 // Removes the third winner of the first run and leaves every other winner as
                 // exported.
                 ws.removeAt(2);
                 run["winners"] = ws;
                 runs[0] = run;
                 o["runs"] = runs;
             });
         }},
        {"a prize's total raised in a record",
         [](Ms &ms) { member(ms, "activity.json").replace(R"(\"total\":5,)", R"(\"total\":6,)"); }},
        {"the entrant list edited",
         [](Ms &ms) { member(ms, "files/list/员工名单.txt").replace("p17\r\n", "p17x\r\n"); }},
    };
    for (const Tamper &t : tampers) {
        SCOPED_TRACE(t.name);
        // rebuilt() writes a matching manifest, so the file is well formed and the import accepts
        // it; only the draw check can see the edit.
        const QByteArray bytes = rebuilt(original, t.edit);
        ASSERT_NE(bytes, rawZip(original));
        ASSERT_TRUE(testutil::writeFile(file.dir.filePath("t.zip"), bytes));
        Rig b;
        QString error;
        ASSERT_TRUE(transfer::importActivity(b.store.qry, 2, file.dir.filePath("t.zip"), &error)) << error.toStdString();
        const audit::VerifyResult v = audit::verifyDatabase(b.store.qry, -1);
        // -1 here, as in the other tests, checks every run in the database rather than one run id.
        EXPECT_EQ(v.outcome, Outcome::Failed) << joined(v).toStdString();
        QString out;
        EXPECT_EQ(bothChecks({b.store.folder.path()}, &out), std::make_pair(1, 1)) << out.toStdString();
    }
    // Untouched, the same file verifies.
    Rig b;
    QString error;
    ASSERT_TRUE(transfer::importActivity(b.store.qry, 2, file.zip, &error)) << error.toStdString();
    // Without any edit, the same import does not fail the check, so each failure above comes from
    // its edit alone.
    EXPECT_NE(audit::verifyDatabase(b.store.qry, -1).outcome, Outcome::Failed) << joined(audit::verifyDatabase(b.store.qry, -1)).toStdString();

    // The same run copied under another id, rows and records alike: one run twice, never two runs.
    b.exec("insert into w_run(bingoid,btime,curclass,curbingonum,listdigest,listcount,matchdigest,seed,commitment) "
           "select bingoid,btime,curclass,curbingonum,listdigest,listcount,matchdigest,seed,commitment from w_run");
    // The id of the copied run, used to point copies of the audit records and winner rows at it.
    const QString copy = QString::number(b.scalar("select max(id) as n from w_run"));
    // The audit records are copied with the same bodies and hashes under the new run id, so every
    // chain still links and only the duplication can give it away.
    b.exec("insert into w_audit(runid,seq,kind,body,hash) select " + copy + ",seq,kind,body,hash from w_audit");
    b.exec("insert into w_rundetail(runid,classid,classname,bingoperson,personline,auditid) select " + copy +
           ",classid,classname,bingoperson,personline,auditid from w_rundetail");
    const audit::VerifyResult v = audit::verifyDatabase(b.store.qry, -1);
    EXPECT_EQ(v.outcome, Outcome::Failed) << joined(v).toStdString();
    EXPECT_TRUE(joined(v).contains("被复制过")) << joined(v).toStdString();
    QString out;
    EXPECT_EQ(bothChecks({b.store.folder.path()}, &out), std::make_pair(1, 1)) << out.toStdString();
    // The Python and native verifiers must both name the copying, not just fail.
    EXPECT_TRUE(out.contains("被复制过")) << out.toStdString();
}

TEST(Transfer, BrokenAndHostileFilesAreRefusedChangingNothing)
{
    Exported file;
    file.zip = file.dir.filePath("a.zip");
    {
        Rig a;
        setUp(a);
        a.activate();
        a.type("1");
        a.drawScreen();
        // Closed after one screen, so the export carries a run that is still open.
        a.engine->FormClose();
        QString error;
        ASSERT_TRUE(transfer::exportActivity(a.store.qry, 1, file.zip, &error)) << error.toStdString();
    }
    using Ms = std::vector<std::pair<QByteArray, QByteArray>>;
    const Ms good = membersOf(file.zip);
    const QByteArray valid = testutil::readFile(file.zip);
    // Adds or changes members and writes a manifest that matches them, so each case fails for its
    // edit alone and not on a digest.
    const auto with = [&](const std::function<void(Ms &)> &edit) { return rebuilt(good, edit); };
    // Drops a member and keeps the other members exactly as exported, with no new manifest.
    const auto without = [&](const char *name) {
        Ms ms = good;
        std::erase_if(ms, [&](const auto &m) { return m.first == name; });
        return rawZip(ms);
    };
    // 300 kB that the zip and the manifest both announce as 3 kB.
    const QByteArray bomb = [&] {
        Ms ms = good;
        std::erase_if(ms, [](const auto &m) { return m.first == "manifest.json"; });
        // Three hundred thousand identical bytes compress to very little, so the archive stays
        // small while the member would inflate far past what it announces.
        ms.emplace_back("files/bkimg/a.png", QByteArray(300000, 'x'));
        QByteArray manifest = manifestFor(ms);
        manifest.replace("\"size\": 300000", "\"size\": 3000");
        ms.emplace_back("manifest.json", manifest);
        // Both zip headers are patched, so the zip and the manifest agree on 3000 and only the
        // real inflated size shows the lie.
        return withAnnouncedSize(rawZip(ms), "files/bkimg/a.png", 3000);
    }();
    struct Case {
        const char *name;
        QByteArray bytes;
        QString says;
    };
    const Case cases[] = {
        {"not a zip", QByteArray("this is no zip file at all"), "不是"},
        {"empty", QByteArray(), "不是"},
        {"cut in half", valid.left(valid.size() / 2), "不是"},
        {"a path that climbs out", with([](Ms &ms) { ms.emplace_back("files/../../evil.txt", "x"); }), "不安全"},
        {"a path that climbs out at once", with([](Ms &ms) { ms.emplace_back("../evil.txt", "x"); }), "不安全"},
        {"an absolute path", with([](Ms &ms) { ms.emplace_back("/tmp/evil.txt", "x"); }), "不安全"},
        {"a Windows path", with([](Ms &ms) { ms.emplace_back("files\\..\\evil.txt", "x"); }), "不安全"},
        {"no manifest", without("manifest.json"), "没有清单"},
        // Wrong files picked by mistake get the reason that fits, not the one for an attack.
        {"a spreadsheet renamed .zip",
         rawZip({{"[Content_Types].xml", "<Types/>"},
                 {"_rels/.rels", "<Relationships/>"},
                 {"xl/workbook.xml", "<workbook/>"}}),
         "Excel表格"},
        {"another zip", rawZip({{"readme.txt", "x"}}), "没有清单"},
        {"a member outside the activity's layout", with([](Ms &ms) { ms.emplace_back("readme.txt", "x"); }),
         "不是本程序导出的活动文件会有的内容"},
        {"a manifest of another version", [&] {
             Ms ms = good;
             // A plain text edit that leaves everything else as exported, digests included.
             member(ms, "manifest.json").replace("\"version\": 1", "\"version\": 2");
             return rawZip(ms);
         }(), "版本"},
        {"a digest that does not match", [&] {
             Ms ms = good;
             // Every "p becomes "q, so activity.json no longer matches the digest the unchanged
             // manifest records for it.
             member(ms, "activity.json").replace("\"p", "\"q");
             return rawZip(ms);
         }(), "SHA-256"},
        {"a member the manifest does not list", [&] {
             Ms ms = good;
             // The manifest is left as exported, so the added member is not listed in it.
             ms.emplace_back("files/extra/x.txt", "x");
             return rawZip(ms);
         }(), "不在清单中"},
        {"a member far larger than announced", bomb, "比声明的大小"},
        {"a member larger than any activity needs", withAnnouncedSize(valid, "activity.json", 0xF0000000u), "上限"},
        {"activity data that is no object", with([](Ms &ms) { member(ms, "activity.json") = "[1,2]"; }), "activity.json"},
        {"a file reference outside the manifest",
         with([](Ms &ms) { editActivity(ms, [](QJsonObject &o) { QJsonObject f = o["files"].toObject(); f["list"] = "files/list/none.txt"; o["files"] = f; }); }),
         "清单"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig b;
        // A preset file the tab already has; every refused import must leave it exactly as it was.
        ASSERT_TRUE(testutil::writeFile(b.store.folder.file("bingo2.txt"), "[一等奖]\r\np1\r\n"));
        const QString zip = file.dir.filePath("case.zip");
        ASSERT_TRUE(testutil::writeFile(zip, c.bytes));
        const QString before = snapshot(b);
        QString error;
        EXPECT_FALSE(transfer::importActivity(b.store.qry, 2, zip, &error));
        bool said = false;
        // says may list several phrases separated by '|'; the error passes if it contains any one
        // of them.
        for (const QString &words : c.says.split('|'))
            said = said || error.contains(words);
        EXPECT_TRUE(said) << error.toStdString();
        // A refused file must change neither the database nor any file under the program folder.
        EXPECT_EQ(snapshot(b), before);
    }
    // A database that refuses the last rows: the files already in place go back, the tab's own
    // preset file included, and the rows written before roll back.
    {
        Rig b;
        ASSERT_TRUE(testutil::writeFile(b.store.folder.file("bingo2.txt"), "[一等奖]\r\np1\r\n"));
        const QString before = snapshot(b);
        QString error;
        // w_audit is the table refused here; by the time those rows are written, files and earlier
        // rows are already in place and must all be undone.
        EXPECT_FALSE(importRefusingRows(b, "w_audit", file.zip, &error));
        EXPECT_TRUE(error.contains("无法写入数据库")) << error.toStdString();
        EXPECT_EQ(snapshot(b), before);
    }
    // The same file as exported goes in.
    Rig b;
    QString error;
    EXPECT_TRUE(transfer::importActivity(b.store.qry, 2, file.zip, &error)) << error.toStdString();
    // After the refused cases, the untouched export still goes into tab 2, whose preset file
    // exists afterwards.
    EXPECT_TRUE(QFileInfo::exists(b.store.folder.file("bingo2.txt")));
}

TEST(Transfer, TheAnimationTravelsWithHowLongItPlays)
{
    Exported file;
    file.zip = file.dir.filePath("动画.zip");
    const QByteArray movie = "FWS-fireworks";
    {
        Rig a;
        setUp(a);
        ASSERT_TRUE(testutil::writeFile(a.store.folder.file("Magic/烟花.swf"), movie));
        // The duration is stored in Magic/movetime.ini, section movie, keyed by the animation's
        // name.
        ASSERT_TRUE(platform::IniFile(a.store.folder.file("Magic/movetime.ini")).writeString("movie", "烟花", "5000"));
        a.act.s.movie = "烟花";
        ASSERT_TRUE(ActivityStore(a.store.qry).save(a.act));
        QString error;
        ASSERT_TRUE(transfer::exportActivity(a.store.qry, 1, file.zip, &error)) << error.toStdString();
    }
    struct Case {
        const char *name;
        int durationHere;          // of 烟花 in the target folder; 0: no animation there
        QString movieAfter;        // the name the activity plays
        int otherAfter;            // how long 烟花 plays afterwards
    };
    const Case cases[] = {
        {"a folder without the animation", 0, "烟花", 5000},
        {"the same animation, set to play as long", 5000, "烟花", 5000},
        {"the same animation, set shorter for another activity", 3000, "烟花-导入", 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig b;
        if (c.durationHere) {
            ASSERT_TRUE(testutil::writeFile(b.store.folder.file("Magic/烟花.swf"), movie));
            ASSERT_TRUE(platform::IniFile(b.store.folder.file("Magic/movetime.ini")).writeString("movie", "烟花", QString::number(c.durationHere)));
        }
        QString error;
        ASSERT_TRUE(transfer::importActivity(b.store.qry, 2, file.zip, &error)) << error.toStdString();
        ActivityStore(b.store.qry).load(2, b.act);
        EXPECT_EQ(b.act.s.movie, c.movieAfter);
        // Whatever name the activity ends up with, it resolves to the same movie bytes.
        EXPECT_EQ(testutil::readFile(magic::ResolveAnimationFile(b.act.s.movie)), movie);
        // The imported activity always plays its animation for the exported 5000.
        EXPECT_EQ(magic::animationDuration(b.act.s.movie), 5000);
        EXPECT_EQ(magic::animationDuration("烟花"), c.otherAfter);
    }
    {
        // A database that fails mid-import leaves the durations as they were.
        Rig b;
        ASSERT_TRUE(testutil::writeFile(b.store.folder.file("Magic/烟花.swf"), movie));
        // The target's own duration differs from the exported 5000, so an import that got this far
        // would have added a renamed entry.
        ASSERT_TRUE(platform::IniFile(b.store.folder.file("Magic/movetime.ini")).writeString("movie", "烟花", "3000"));
        const QByteArray durations = testutil::readFile(b.store.folder.file("Magic/movetime.ini"));
        const QString before = snapshot(b);
        QString error;
        EXPECT_FALSE(importRefusingRows(b, "w_bingoclass", file.zip, &error));
        EXPECT_EQ(snapshot(b), before);
        // Beyond the snapshot, the ini file must keep its exact bytes.
        EXPECT_EQ(testutil::readFile(b.store.folder.file("Magic/movetime.ini")), durations);
    }
    // A file with a duration no animation can have is refused before anything is written.
    const auto original = membersOf(file.zip);
    // A negative value, a fraction, a string and a value far too large are each refused with an
    // error about the animation's duration.
    for (const QJsonValue &bad : {QJsonValue(-1), QJsonValue(2.5), QJsonValue("5000"), QJsonValue(1e12)}) {
        const QByteArray bytes = rebuilt(original, [&](auto &ms) { editActivity(ms, [&](QJsonObject &o) { o["movieDuration"] = bad; }); });
        ASSERT_TRUE(testutil::writeFile(file.dir.filePath("bad.zip"), bytes));
        Rig b;
        QString error;
        EXPECT_FALSE(transfer::importActivity(b.store.qry, 2, file.dir.filePath("bad.zip"), &error));
        EXPECT_TRUE(error.contains("动画时长")) << error.toStdString();
    }
}

TEST(Transfer, RulesTravelWithTheColumnsAndSubListsTheyRead)
{
    Exported file;
    file.zip = file.dir.filePath("范围.zip");
    // The fourth name has a character outside the Basic Multilingual Plane and a space, so names
    // must survive the trip byte for byte.
    const QStringList people = {"张三", "李四", "王五", "𠀀 六"};
    const entrants::EligibilityRule notManagers{entrants::EligibilityRule::Kind::ColumnNotIn, "部门", {"管理层"}, {}};
    QString home3, home2;
    {
        Rig a;
        a.setClasses({{"一等奖", 1, 1}, {"二等奖", 1, 1}, {"三等奖", 2, 1}});
        a.act.s.personList = a.store.folder.file("员工名单.txt");
        a.writeEntrants(people);
        // The column file assigns a department to each entrant; the rule above reads it by column
        // name, so it must travel with the list.
        ASSERT_TRUE(listcolumns::write(
            a.act.s.personList,
            {{"部门"}, {{"张三", "销售部"}, {"李四", "管理层"}, {"王五", "研发部"}, {"𠀀 六", "管理层"}}}, nullptr));
        const QString sub = a.store.folder.file("三等奖 名单.txt");
        // The sub-list of the third class holds the third and fourth entrants.
        ASSERT_TRUE(testutil::writeFile(sub, platform::toAnsi("王五\r\n𠀀 六\r\n")));
        a.act.classes[0].rec.Scope = notManagers.stored();
        a.act.classes[2].rec.Scope =
            entrants::EligibilityRule{entrants::EligibilityRule::Kind::SubList, {}, {}, sub}.stored();
        ASSERT_TRUE(ActivityStore(a.store.qry).save(a.act));
        QString error;
        ASSERT_TRUE(transfer::exportActivity(a.store.qry, 1, file.zip, &error)) << error.toStdString();
        entrants::EntrantList list;
        list.load(a.act.s.personList);
        home2 = entrants::evaluate(notManagers, list, a.act.s.personList).digest();
        // Digests of who each rule admits at home; after import the same rules must admit the same
        // people.
        home3 = entrants::evaluate(entrants::EligibilityRule::fromStored(a.act.classes[2].rec.Scope), list, QString())
                    .digest();
    }
    Rig b;
    QString error;
    ASSERT_TRUE(transfer::importActivity(b.store.qry, 2, file.zip, &error)) << error.toStdString();
    ActivityStore(b.store.qry).load(2, b.act);
    ASSERT_EQ(b.act.classes.size(), 3);
    EXPECT_EQ(entrants::EligibilityRule::fromStored(b.act.classes[0].rec.Scope), notManagers);
    // The second class had no rule at home and must still have an empty Scope after import.
    EXPECT_TRUE(b.act.classes[1].rec.Scope.isEmpty());
    const auto sub = entrants::EligibilityRule::fromStored(b.act.classes[2].rec.Scope);
    ASSERT_EQ(sub.kind, entrants::EligibilityRule::Kind::SubList);
    // The sub-list is copied into the target folder and the rule is rewritten to point at the
    // copy.
    EXPECT_TRUE(sub.subList.startsWith(b.store.folder.path() + "imported/")) << sub.subList.toStdString();
    EXPECT_TRUE(QFileInfo::exists(listcolumns::pathFor(b.act.s.personList)));
    entrants::EntrantList list;
    list.load(b.act.s.personList);
    const entrants::Eligibility e = entrants::evaluate(notManagers, list, b.act.s.personList);
    // Two of the four entrants, 张三 and 王五, are not in 管理层.
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.digest(), home2);
    EXPECT_EQ(entrants::evaluate(sub, list, QString()).digest(), home3);

    // The imported activity draws by the same rules, and the draw verifies. 二等奖 is left out so
    // that 一等奖 keeps one of its two after 三等奖 took its sub-list.
    b.act.classes[1].rec.TotalNum = 0;
    b.activate();
    // Capped at 10 screens, so a draw that cannot finish fails the assertion below instead of
    // looping.
    for (int screens = 0; screens < 10 && b.act.CurClass != -1; ++screens)
        b.drawScreen();
    b.press();
    ASSERT_EQ(b.act.CurClass, -1) << b.view.texts().join('\n').toStdString();
    std::map<int, QStringList> won;
    for (const auto &[cls, line] : b.records())
        won[cls] << people[line];
    // 王五 and 𠀀 六 form the whole sub-list of 三等奖, which needs 2 winners, so of the two non-managers
    // only 张三 is left for 一等奖.
    EXPECT_EQ(won[0], QStringList{"张三"});
    EXPECT_EQ(won[2].size(), 2);
    EXPECT_TRUE(won[2].contains("王五") && won[2].contains("𠀀 六"));
    const audit::VerifyResult check = audit::verifyDatabase(b.store.qry, b.engine->runId());
    EXPECT_NE(check.outcome, audit::VerifyResult::Outcome::Failed) << check.lines.join('\n').toStdString();
}

TEST(Transfer, CheckInsTravelWithTheActivity)
{
    Exported file;
    file.zip = file.dir.filePath("签到.zip");
    {
        Rig a;
        a.setClasses({{"一等奖", 1, 1}});
        a.writeEntrants({"张三", "李四", "王五"});
        ASSERT_TRUE(ActivityStore(a.store.qry).save(a.act));
        checkin::CheckinStore st(&a.store.db);
        // An arrival with a device code and a time; both must survive the export.
        ASSERT_EQ(st.checkIn(1, 0, "张三", "A1B2C3", "2026-12-31 19:02:00").outcome, checkin::CheckinStore::Outcome::CheckedIn);
        // An arrival with no device code, for the third entrant.
        ASSERT_EQ(st.checkIn(1, 2, "王五", "", "2026-12-31 19:03:00").outcome, checkin::CheckinStore::Outcome::CheckedIn);
        // The second arrival, 王五's, is undone before export, so its undone mark must travel too.
        ASSERT_TRUE(st.undo(st.arrivals(1)[1].id));
        QString error;
        ASSERT_TRUE(transfer::exportActivity(a.store.qry, 1, file.zip, &error)) << error.toStdString();
    }
    Rig b;
    checkin::CheckinStore st(&b.store.db);
    // The target tab already holds a check-in of its own, which the import replaces.
    ASSERT_EQ(st.checkIn(2, 1, "旧的", "FFFFFF", "2026-12-30 10:00:00").outcome, checkin::CheckinStore::Outcome::CheckedIn);
    QString error;
    ASSERT_TRUE(transfer::importActivity(b.store.qry, 2, file.zip, &error)) << error.toStdString();
    const QVector<checkin::Arrival> got = st.arrivals(2);
    ASSERT_EQ(got.size(), 2); // the tab's own check-in gave way
    EXPECT_EQ(got[0].entrant, 0);
    EXPECT_EQ(got[0].device, QStringLiteral("A1B2C3"));
    EXPECT_EQ(got[0].at, QStringLiteral("2026-12-31 19:02:00"));
    EXPECT_TRUE(got[1].byHand);
    // The second arrival keeps both its by-hand mark and its undone mark.
    EXPECT_TRUE(got[1].undone);
    // Only entrant 0 counts as present, since the other arrival was undone.
    EXPECT_EQ(st.present(2), std::vector<qsizetype>{0});

    // A check-in of the wrong shape is refused, changing nothing.
    const QByteArray zip = rebuilt(membersOf(file.zip), [](auto &ms) {
        editActivity(ms, [](QJsonObject &o) {
            QJsonArray c = o["checkins"].toArray();
            QJsonObject first = c[0].toObject();
            // The entrant becomes a string holding SQL instead of a number; the import must refuse
            // its type before writing anything.
            first["entrant"] = "0; drop table w_run";
            c[0] = first;
            o["checkins"] = c;
        });
    });
    const QString edited = file.dir.filePath("改过.zip");
    ASSERT_TRUE(testutil::writeFile(edited, zip));
    EXPECT_FALSE(transfer::importActivity(b.store.qry, 3, edited, &error));
    // Tab 3 gets no arrivals, so nothing was written before the refusal.
    EXPECT_TRUE(st.arrivals(3).isEmpty());
}
