#include "TestUtil.h"
#include "activity/ActivityStore.h"
#include "platform/Clock.h"
#include "store/FontSpec.h"
#include "store/JetSql.h"
#include "store/Runner.h"

#include <QDir>
#include <QFontInfo>
#include <sqlite3.h>

#include <sys/wait.h>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace store;

namespace {

QStringList errFiles(const QString &folder)
{
    return QDir(folder + "ERRSQL").entryList(QDir::Files, QDir::Name);
}

// Everything in a database file as text: schema and rows, to compare before and after.
QString dump(Query &q)
{
    QString out;
    q.setSql("select name, sql from sqlite_master order by name");
    EXPECT_TRUE(q.open());
    QStringList tables;
    for (; !q.eof(); q.next()) {
        out += q.fieldText("sql") + "\n";
        if (q.fieldText("sql").startsWith("CREATE TABLE") && q.fieldText("name") != "sqlite_sequence")
            tables << q.fieldText("name");
    }
    for (const QString &t : tables) {
        q.setSql("select * from " + t);
        EXPECT_TRUE(q.open());
        out += t + ":" + QString::number(q.recordCount()) + "\n";
    }
    q.setSql("select group_concat(music1 || '|' || speed || '|' || listFont) as v from w_bingo");
    EXPECT_TRUE(q.open());
    return out + q.fieldText("v");
}

} // namespace

TEST(JetSql, Translations)
{
    struct Case {
        const char *jet;
        QStringList sqlite;
    } cases[] = {
        {"Select top 1 id from w_run where bingoid=3 order by id desc",
         {"Select id from w_run where bingoid=3 order by id desc limit 1"}},
        {"select * From w_bingo where id=1", {"select * From w_bingo where id=1"}},
        {"ALTER TABLE w_bingo add COLUMN music1 text(255)", {"ALTER TABLE w_bingo ADD COLUMN music1 TEXT"}},
        {"ALTER TABLE w_bingo add COLUMN photosize Long,photowidth long,photoheight long",
         {"ALTER TABLE w_bingo ADD COLUMN photosize INTEGER CHECK (typeof(photosize) IN ('integer','null'))",
          "ALTER TABLE w_bingo ADD COLUMN photowidth INTEGER CHECK (typeof(photowidth) IN ('integer','null'))",
          "ALTER TABLE w_bingo ADD COLUMN photoheight INTEGER CHECK (typeof(photoheight) IN ('integer','null'))"}},
        {"alter table t add column id counter", {"ALTER TABLE t ADD COLUMN id INTEGER PRIMARY KEY AUTOINCREMENT"}},
        {"create table w_audit(id counter,runid Long,body memo,hash text(64))",
         {"CREATE TABLE w_audit (id INTEGER PRIMARY KEY AUTOINCREMENT, runid INTEGER CHECK (typeof(runid) IN "
          "('integer','null')), body TEXT, hash TEXT)"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(translateJet(QString::fromUtf8(c.jet)), c.sqlite) << c.jet;
}

TEST(Query, FieldsParametersAndFailures)
{
    testutil::TempStore s;
    Query &q = s.qry;
    q.setSql("select * From w_bingo where id=1");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldInt("ID"), 1);
    EXPECT_EQ(q.fieldText("Speed"), "20"); // a number read as text gives its digits
    EXPECT_EQ(q.fieldInt("HidebingoList"), 0);
    bool ok = true;
    q.fieldText("nosuchcolumn", &ok);
    EXPECT_FALSE(ok);

    // No current row: every field reads as 0 or empty, without failure.
    q.setSql("select * From w_run where id=-1");
    ASSERT_TRUE(q.open());
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.fieldInt("curclass", &ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(q.fieldText("btime"), "");

    // Named parameters match without regard to case; a numeric text converts for an integer column.
    q.setSql("update w_bingo set title=:Title, speed=:SPEED where id=:id");
    q.setParam("title", "标题");
    q.setParam("speed", "33");
    q.setParam("ID", 2);
    ASSERT_TRUE(q.execSql());
    q.setSql("select title, speed from w_bingo where id=2");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.fieldText("title"), "标题");
    EXPECT_EQ(q.fieldInt("speed"), 33);

    // A text that is no number is refused by an integer column, and nothing changes.
    q.setSql("update w_bingo set MaskFrom=:m where id=2");
    q.setParam("m", "abc");
    EXPECT_FALSE(q.execSql());
    q.setSql("select MaskFrom from w_bingo where id=2");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.fieldInt("maskfrom"), 0);

    // Null reads as 0 / empty; the counter increases.
    q.setSql("Insert into w_run(bingoid,btime,curclass,curbingonum) values(1,'2024-03-05 14:07:09',2,0)");
    ASSERT_TRUE(q.execSql());
    q.setSql("Insert into w_run(bingoid) values(1)");
    ASSERT_TRUE(q.execSql());
    q.setSql("Select top 1 id,btime,curclass from w_run where bingoid=1 order by id desc");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldInt("id"), 2);
    EXPECT_EQ(q.fieldText("btime"), "");
    EXPECT_EQ(q.fieldInt("curclass"), 0);

    // Transactions: a rolled back insert leaves nothing.
    ASSERT_TRUE(q.beginTransaction());
    q.setSql("insert into w_Rundetail(runid,classid,classname,bingoperson,personline) values(1,0,'a','b',3)");
    ASSERT_TRUE(q.execSql());
    ASSERT_TRUE(q.rollback());
    q.setSql("select count(*) as c from w_rundetail");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.fieldInt("C"), 0);
}

// A failed write says why in words the operator can act on: a full disk and a read-only file are
// brought about for real (a page limit, a read-only connection), and a commit fails with them.
TEST(Query, FailuresNameTheirCauseInChinese)
{
    testutil::TempStore s;
    ASSERT_TRUE(runSql(s.qry, "create table big (v text)", true));
    s.qry.setSql("PRAGMA page_count");
    ASSERT_TRUE(s.qry.open());
    const int pages = s.qry.fieldInt("page_count");
    s.qry.setSql("PRAGMA max_page_count = " + QString::number(pages + 1));
    ASSERT_TRUE(s.qry.open());
    ASSERT_TRUE(s.qry.beginTransaction());
    s.qry.setSql("insert into big(v) values(:v)");
    s.qry.setParam("v", QString(200'000, QChar('x')));
    EXPECT_FALSE(s.qry.execSql());
    EXPECT_EQ(s.qry.lastCause(), "磁盘已满");
    if (s.qry.inTransaction()) // SQLite may have rolled it back itself
        s.qry.rollback();

    s.qry.setSql("PRAGMA query_only = 1");
    ASSERT_TRUE(s.qry.execSql());
    EXPECT_FALSE(s.qry.beginTransaction()); // a write transaction is refused at once
    EXPECT_EQ(s.qry.lastCause(), "数据库文件只读，无法写入");
    EXPECT_FALSE(runSql(s.qry, "insert into big(v) values('a')", true));
    EXPECT_EQ(s.qry.lastCause(), "数据库文件只读，无法写入");

    // The database's own text where there is no better word.
    EXPECT_FALSE(runSql(s.qry, "select nothing from big", false));
    EXPECT_TRUE(s.qry.lastCause().startsWith("数据库出错：")) << s.qry.lastCause().toStdString();
    EXPECT_TRUE(s.qry.lastCause().contains("nothing"));
}

TEST(Runner, LogsFailuresOnly)
{
    testutil::TempStore s;
    const QString folder = s.folder.path();
    QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    platform::setNowForTests([&t] { return t; });

    EXPECT_TRUE(runSql(s.qry, "select * from w_bingo", false));
    EXPECT_FALSE(QDir(folder + "ERRSQL").exists());

    const QString multi = "select nothing\r\nfrom w_bingo";
    EXPECT_FALSE(runSql(s.qry, "Select music9 from w_bingo", false));
    EXPECT_FALSE(runSql(s.qry, multi, true)); // same second: replaces the first
    EXPECT_EQ(errFiles(folder), QStringList{"20240305140709.txt"});
    EXPECT_EQ(testutil::readFile(folder + "ERRSQL/20240305140709.txt"), platform::toAnsi(multi) + "\r\n");
    EXPECT_FALSE(s.qry.isOpen());

    t = t.addSecs(1);
    EXPECT_FALSE(runSql(s.qry, "update w_bingo set 中文=1", true));
    EXPECT_EQ(testutil::readFile(folder + "ERRSQL/20240305140710.txt"), platform::toAnsi("update w_bingo set 中文=1") + "\r\n");
    EXPECT_EQ(timestampText(), "2024-03-05 14:07:10");
    platform::setNowForTests({});
}

// A full disk (a file on /dev/full) leaves no empty file for the failure: its words are kept and
// written once there is room, when asked (after a stop that could be saved) or with the next one.
TEST(Runner, LogHeldBackByAFullDiskIsWrittenLater)
{
    testutil::TempStore s;
    const QString folder = s.folder.path();
    QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    platform::setNowForTests([&t] { return t; });
    ASSERT_TRUE(QDir().mkpath(folder + "ERRSQL"));
    const auto full = [&] { return QFile::link("/dev/full", folder + "ERRSQL/" + t.toString("yyyyMMddHHmmss") + ".txt"); };

    ASSERT_TRUE(full());
    logFailure("stop of run 1 not recorded: 磁盘已满");
    EXPECT_FALSE(QFileInfo::exists(folder + "ERRSQL/20240305140709.txt"));
    retryLog();
    EXPECT_EQ(testutil::readFile(folder + "ERRSQL/20240305140709.txt"),
              platform::toAnsi("stop of run 1 not recorded: 磁盘已满") + "\r\n");

    t = t.addSecs(1);
    ASSERT_TRUE(full());
    EXPECT_FALSE(runSql(s.qry, "select held from w_bingo", false));
    EXPECT_FALSE(QFileInfo::exists(folder + "ERRSQL/20240305140710.txt"));
    t = t.addSecs(1);
    EXPECT_FALSE(runSql(s.qry, "select next from w_bingo", false));
    EXPECT_EQ(errFiles(folder), (QStringList{"20240305140709.txt", "20240305140710.txt", "20240305140711.txt"}));
    EXPECT_EQ(testutil::readFile(folder + "ERRSQL/20240305140710.txt"), QByteArray("select held from w_bingo\r\n"));
    retryLog(); // nothing left to write
    EXPECT_EQ(errFiles(folder).size(), 3);
    platform::setNowForTests({});
}

TEST(Runner, UnwritableLogFolderDoesNotCrash)
{
    testutil::TempStore s;
    // A file where the folder should be: the log cannot be written, the runner still answers.
    ASSERT_TRUE(testutil::writeFile(s.folder.path() + "ERRSQL", "x"));
    EXPECT_FALSE(runSql(s.qry, "select broken from", false));
}

TEST(Schema, UpgradeBringsOldFileUpToDateAndLeavesCurrentFileAlone)
{
    testutil::TempProgramFolder folder(false);
    // An old file: the base columns only.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(folder.file("win.mdb")).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "create table w_bingo(id integer, title text, Subtitle text, TitleFont text,"
                               " SubTitleFont text, PersonList text, BkImg text, Movie text, MaskFrom integer,"
                               " MaskTo integer, runid integer);"
                               "insert into w_bingo(id) values(1),(2),(3),(4),(5),(6);"
                               "create table w_bingoclass(id integer primary key autoincrement, mid integer,"
                               " classid integer, ClassName text, Prize text, Pic text, MemoPrize text,"
                               " TotalNum integer, ScreenNum integer, Cols integer, ClassFont text);"
                               "insert into w_bingoclass(mid,classid,ClassName) values(1,0,'a'),(1,1,'b');"
                               "create table w_run(id integer primary key autoincrement, bingoid integer, btime text,"
                               " curclass integer, curbingonum integer);"
                               "create table w_rundetail(id integer primary key autoincrement, runid integer,"
                               " classid integer, classname text, bingoperson text, personline integer);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    Database db;
    ASSERT_TRUE(connectWorkingDatabase(db));
    Query q(&db);
    upgradeSchema(q);

    q.setSql("select music1,music2,speed,photosize,photowidth,Hidebtn,Hidetitle,HideClass,HideClassName,"
             "Hidebingolist,rebingo,listwidth,listFont from w_bingo");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.recordCount(), 6);
    for (; !q.eof(); q.next()) {
        EXPECT_EQ(q.fieldText("music1"), "bk.wav");
        EXPECT_EQ(q.fieldText("music2"), "ok.wav");
        EXPECT_EQ(q.fieldInt("speed"), 180);
        EXPECT_EQ(q.fieldInt("listwidth"), 136);
        EXPECT_EQ(q.fieldText("listfont"), "134,幼圆,16777215,14,1,0,0,0");
    }
    q.setSql("select showpicname, ClassNamefont from w_bingoclass");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.fieldInt("showpicname"), 1);
    EXPECT_EQ(q.fieldText("classnamefont"), "134,幼圆,16777215,14,1,0,0,0");
    // Classes of older files draw from the whole list: no rule stored.
    q.setSql("select scope from w_bingoclass");
    ASSERT_TRUE(q.open());
    EXPECT_TRUE(q.fieldText("scope").isEmpty());
    // The audit's columns and table, with a counter that numbers its records.
    q.setSql("select seed,commitment from w_run");
    EXPECT_TRUE(q.open()) << q.lastError().toStdString();
    q.setSql("insert into w_audit(runid,seq,kind,body,hash) values(1,0,'start','{}','x')");
    ASSERT_TRUE(q.execSql()) << q.lastError().toStdString();
    EXPECT_EQ(q.lastInsertId(), 1);
    q.setSql("delete from w_audit");
    ASSERT_TRUE(q.execSql());
    // Voids: one per winner record.
    q.setSql("insert into w_void(runid,detailid,vtime) values(1,7,'2026-12-13 10:00:00')");
    ASSERT_TRUE(q.execSql()) << q.lastError().toStdString();
    EXPECT_FALSE(q.execSql());
    q.setSql("delete from w_void");
    ASSERT_TRUE(q.execSql());
    // The photo step adds three columns in one statement; the added integer columns refuse text.
    q.setSql("update w_bingo set photoheight='x'");
    EXPECT_FALSE(q.execSql());
    // A run keeps what its list was; old runs have nothing there.
    q.setSql("insert into w_run(bingoid,listdigest,listcount,matchdigest) values(1,'ab',3,'cd')");
    EXPECT_TRUE(q.execSql()) << q.lastError().toStdString();
    q.setSql("update w_run set listcount='x'");
    EXPECT_FALSE(q.execSql());
    // The probes failed and were logged the first time; the second start changes nothing.
    EXPECT_FALSE(errFiles(folder.path()).isEmpty());
    QDir(folder.path() + "ERRSQL").removeRecursively();
    const QString before = dump(q);
    upgradeSchema(q);
    EXPECT_EQ(dump(q), before);
    EXPECT_FALSE(QDir(folder.path() + "ERRSQL").exists());
}

TEST(Schema, PristineCopyAndConnectionFailures)
{
    {
        testutil::TempProgramFolder folder;
        const QByteArray pristine = testutil::readFile(folder.file("ini.mdb"));
        ensureWorkingDatabase();
        Database db;
        ASSERT_TRUE(connectWorkingDatabase(db));
        Query q(&db);
        upgradeSchema(q);
        EXPECT_FALSE(QDir(folder.path() + "ERRSQL").exists()); // the pristine file is up to date
        q.setSql("select count(*) as c from w_bingo");
        ASSERT_TRUE(q.open());
        EXPECT_EQ(q.fieldInt("c"), 6);
        EXPECT_EQ(testutil::readFile(folder.file("ini.mdb")), pristine);
        // An existing win.mdb is never replaced.
        ASSERT_TRUE(testutil::writeFile(folder.file("ini.mdb"), "different"));
        ensureWorkingDatabase();
        EXPECT_NE(testutil::readFile(folder.file("win.mdb")), QByteArray("different"));
    }
    {
        testutil::TempProgramFolder folder(false);
        const QByteArray notADb = "this is not a database, just text\r\n";
        ASSERT_TRUE(testutil::writeFile(folder.file("win.mdb"), notADb));
        Database db;
        EXPECT_FALSE(connectWorkingDatabase(db));
        Query q(&db);
        upgradeSchema(q); // every probe and statement fails and is logged
        EXPECT_GE(errFiles(folder.path()).size(), 1);
        EXPECT_EQ(testutil::readFile(folder.file("win.mdb")), notADb);
    }
    {
        testutil::TempProgramFolder folder(false);
        ensureWorkingDatabase();
        Database db;
        EXPECT_FALSE(connectWorkingDatabase(db));
        EXPECT_FALSE(QFile::exists(folder.file("win.mdb")));
    }
    EXPECT_EQ(Database::dataSource(connectionString("/x/win.mdb")), "/x/win.mdb");
}

// Another program holding the database for a moment at start is waited for, not taken for a
// broken file.
TEST(Database, ConnectWaitsForAShortLockHeldElsewhere)
{
    testutil::TempProgramFolder folder;
    ensureWorkingDatabase();
    const QByteArray file = QFile::encodeName(folder.file("win.mdb"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    Database db;
    const bool connected = connectWorkingDatabase(db);
    release.join();
    sqlite3_close(other);
    EXPECT_TRUE(connected);
}

// A program folder or database that cannot be written is found at start. The check runs as an
// ordinary user: the administrator may write anywhere.
TEST(Database, WriteProblemNamesAReadOnlyFolderOrFile)
{
    const struct {
        const char *what;
        QFile::Permissions folder, file;
        bool problem;
    } cases[] = {
        {"writable", QFile::Permissions(0x7777), QFile::Permissions(0x6666), false},
        {"read-only folder", QFile::Permissions(0x5555), QFile::Permissions(0x6666), true},
        {"read-only database", QFile::Permissions(0x7777), QFile::Permissions(0x4444), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/app/";
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(testutil::appDir() + "ini.mdb", folder + "win.mdb"));
        QFile::setPermissions(dir.path(), QFile::Permissions(0x7755));
        QFile::setPermissions(folder + "win.mdb", c.file);
        QFile::setPermissions(folder, c.folder);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            Database db;
            if (!db.connect(connectionString(folder + "win.mdb")))
                _exit(4);
            _exit(db.writeProblem(folder).isEmpty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.problem ? 1 : 0);
        QFile::setPermissions(folder, QFile::Permissions(0x7777));
    }
}

// A side file left read-only by a start on a read-only database is given its write permission
// back when it is ours; one that cannot be mended is named with its real problem. Run as an
// ordinary user (root writes anything).
TEST(Database, SideFilesLeftReadOnlyAreMendedOrNamed)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/app/";
    QDir().mkpath(folder);
    QFile::setPermissions(dir.path(), QFile::Permissions(0x7755));
    QFile::setPermissions(folder, QFile::Permissions(0x7777));
    const QString db = folder + "win.mdb";
    // The other user cannot be expected to read the build tree (a clone in a private folder):
    // the pristine database goes along in the test's own folder.
    const QString pristine = dir.path() + "/ini.mdb";
    ASSERT_TRUE(QFile::copy(testutil::appDir() + "ini.mdb", pristine));
    QFile::setPermissions(pristine, QFile::Permissions(0x6644));
    const auto asUser = [&](const std::function<int()> &body) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    };
    // Ours and read-only: mended, and the database opens for writing.
    EXPECT_EQ(asUser([&] {
                  if (!QFile::copy(pristine, db))
                      return 5;
                  testutil::writeFile(db + "-shm", QByteArray());
                  QFile::setPermissions(db + "-shm", QFile::Permissions(0x4444));
                  if (!Database::repairSideFiles(db).isEmpty())
                      return 1;
                  if (!QFileInfo(db + "-shm").permission(QFileDevice::WriteOwner))
                      return 2;
                  Database d;
                  Query q(&d);
                  if (!d.connect(connectionString(db)) || !runSql(q, "update w_bingo set speed=21", true))
                      return 4;
                  return 0;
              }),
              0);
    QFile::remove(db + "-shm");
    QFile::remove(db + "-wal");
    // Another user's read-only file, and a folder in its place: named, with what is wrong.
    ASSERT_TRUE(testutil::writeFile(db + "-shm", QByteArray()));
    QFile::setPermissions(db + "-shm", QFile::Permissions(0x4444));
    if (geteuid() == 0) {
        EXPECT_EQ(asUser([&] {
                      const QString why = Database::repairSideFiles(db);
                      return why == "数据库的附属文件“win.mdb-shm”无法写入：文件只读或属于其他用户" ? 0 : 1;
                  }),
                  0);
        // A save refused later says which file is the cause, not only that the database is busy.
        EXPECT_EQ(asUser([&] {
                      Database d;
                      Query q(&d);
                      if (!d.connect(connectionString(db)))
                          return 2;
                      ActivityModel m;
                      ActivityStore(q).load(1, m);
                      QString error;
                      if (ActivityStore(q).save(m, {}, &error))
                          return 3;
                      const bool named = error == "数据库正被其他程序使用或无法写入：数据库的附属文件“win.mdb-shm”无法写入："
                                                  "文件只读或属于其他用户";
                      if (!named)
                          fprintf(stderr, "save refused with: %s\n", qPrintable(error));
                      return named ? 0 : 1;
                  }),
                  0);
    }
    QFile::remove(db + "-shm");
    QFile::remove(db + "-wal");
    QDir().mkpath(db + "-wal");
    EXPECT_EQ(Database::repairSideFiles(db), "数据库的附属文件“win.mdb-wal”不是普通文件，无法写入");
}

TEST(FontSpec, ParseFormatAndFallback)
{
    SharedFont shared;
    const FontData &f = shared.fontFromSpec("134,幼圆,16777215,14,1,0,0,0");
    EXPECT_EQ(f.charset, 134);
    EXPECT_EQ(f.face, "幼圆");
    EXPECT_EQ(f.color, 16777215);
    EXPECT_EQ(f.size, 14);
    EXPECT_TRUE(f.bold);
    EXPECT_FALSE(f.italic || f.underline || f.strikeout);
    EXPECT_EQ(colorFromValue(255), QColor(255, 0, 0));

    for (const char *bad : {"", "134,Times New Roman,0,12,0,0,0,0"})
        EXPECT_EQ(shared.fontFromSpec(QString::fromUtf8(bad)), mainWindowFont()) << bad;

    const FontData &g = shared.fontFromSpec("134,幼圆,red,big,01,true,1,0");
    EXPECT_EQ(g.color, 0);
    EXPECT_EQ(g.size, 9);
    EXPECT_FALSE(g.bold);
    EXPECT_FALSE(g.italic);
    EXPECT_TRUE(g.underline);

    const FontData &h = shared.fontFromSpec("134,幼圆,0,12,0,0,1,");
    EXPECT_TRUE(h.underline);
    EXPECT_FALSE(h.strikeout);
    // A blank separates fields like a comma.
    EXPECT_EQ(splitSpecFields("1 2,3"), (QStringList{"1", "2", "3"}));

    FontData tnr;
    tnr.charset = 0;
    tnr.face = "Times New Roman";
    tnr.color = 0;
    tnr.size = 12;
    EXPECT_EQ(specFromFont(tnr), "0,\"Times New Roman\",0,12,0,0,0,0");

    for (const char *face : {"Times New Roman", "a,b", "say \"hi\"", "宋体"}) {
        FontData x;
        x.charset = 134;
        x.face = QString::fromUtf8(face);
        x.color = int(0x80000008);
        x.size = 20;
        x.italic = true;
        x.strikeout = true;
        EXPECT_EQ(shared.fontFromSpec(specFromFont(x)), x) << face;
    }
    EXPECT_EQ(specFromFont(mainWindowFont()), "0,宋体,-2147483640,9,0,0,0,0");
}

TEST(FontSpec, WindowsFacesAreDrawnWithTheNearestInstalledFace)
{
    struct Case {
        const char *face, *drawnWith;
    };
    const Case cases[] = {
        {"宋体", "Noto Serif CJK SC"},  {"新宋体", "Noto Serif CJK SC"}, {"黑体", "Noto Sans CJK SC"},
        {"微软雅黑", "Noto Sans CJK SC"}, {"幼圆", "Noto Sans CJK SC"},   {"楷体", "AR PL UKai CN"},
        {"KaiTi", "AR PL UKai CN"},     {"隶书", "AR PL UKai CN"},      {"仿宋", "AR PL UMing CN"},
        {"Made Up Face", "Noto Sans CJK SC"},
    };
    for (const Case &c : cases) {
        FontData f;
        f.face = QString::fromUtf8(c.face);
        f.size = 14;
        f.bold = true;
        const QFont font = toQFont(f);
        EXPECT_EQ(font.family(), f.face) << c.face; // the stored face is what the font names
        const QFontInfo drawn(font);
        EXPECT_EQ(drawn.family(), QString::fromUtf8(c.drawnWith)) << c.face;
        EXPECT_TRUE(drawn.bold()) << c.face;
    }
    // A font made anywhere else with a Windows face finds the same face.
    installFaceSubstitutes();
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("楷体"))).family(), "AR PL UKai CN");
}
