#include "store/Schema.h"

#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <QFile>

namespace store {

QString connectionString(const QString &dbFile)
{
    QString s = kConnectionTemplate;
    s.replace("[DBFILE]", dbFile, Qt::CaseInsensitive);
    return s;
}

void ensureWorkingDatabase()
{
    const QString folder = platform::programFolder();
    if (!QFile::exists(folder + "win.mdb"))
        QFile::copy(folder + "ini.mdb", folder + "win.mdb");
}

bool connectWorkingDatabase(Database &db)
{
    return db.connect(connectionString(platform::programFolder() + "win.mdb"));
}

void upgradeSchema(Query &qry)
{
    struct Step {
        const char *probe;
        std::initializer_list<const char *> statements;
    };
    static const Step steps[] = {
        {"Select music1 from w_bingo",
         {"ALTER TABLE w_bingo add COLUMN music1 text(255)", "ALTER TABLE w_bingo add COLUMN music2 text(255)",
          "update w_bingo set music1='bk.wav',music2='ok.wav'"}},
        {"Select speed from w_bingo", {"ALTER TABLE w_bingo add COLUMN speed Long", "update w_bingo set speed=180"}},
        {"Select photosize from w_bingo",
         {"ALTER TABLE w_bingo add COLUMN photosize Long,photowidth long,photoheight long",
          "update w_bingo set photosize=0,photowidth=0,photoheight=0"}},
        {"Select showpicname from w_bingoclass",
         {"ALTER TABLE w_bingoclass add COLUMN showpicname Long", "update w_bingoclass set showpicname=1"}},
        {"Select Hidebtn from w_bingo", {"ALTER TABLE w_bingo add COLUMN Hidebtn Long", "update w_bingo set Hidebtn=0"}},
        {"Select Hidetitle from w_bingo",
         {"ALTER TABLE w_bingo add COLUMN Hidetitle Long", "ALTER TABLE w_bingo add COLUMN HideClass Long",
          "ALTER TABLE w_bingo add COLUMN HideClassName Long", "ALTER TABLE w_bingo add COLUMN Hidebingolist Long",
          "ALTER TABLE w_bingo add COLUMN rebingo Long",
          "update w_bingo set Hidetitle=0,HideClass=0,HideClassName=0,Hidebingolist=0,rebingo=0"}},
        {"Select listWidth from w_bingo",
         {"ALTER TABLE w_bingo add COLUMN listFont text(255)", "ALTER TABLE w_bingo add COLUMN listwidth Long",
          "update w_bingo set listwidth=136,listFont='134,幼圆,16777215,14,1,0,0,0'"}},
        {"Select ClassNameFont from w_bingoClass",
         {"ALTER TABLE w_bingoClass add COLUMN ClassNamefont text(255)",
          "update w_bingoClass set ClassNamefont='134,幼圆,16777215,14,1,0,0,0'"}},
        // What a run was drawn from: the entrant list's SHA-256 and line count at the run's start,
        // and the digest of the list its winners were last matched against. Older runs keep NULL.
        {"Select listdigest from w_run",
         {"ALTER TABLE w_run add COLUMN listdigest text(64),listcount Long,matchdigest text(64)"}},
        // The audit of the draws: each run's secret seed and its commitment, and the chain of
        // records that proves every stop.
        {"Select commitment from w_run", {"ALTER TABLE w_run add COLUMN seed text(64),commitment text(64)"}},
        {"Select hash from w_audit",
         {"create table w_audit(id counter,runid Long,seq Long,kind text(16),body memo,hash text(64))",
          "create index w_audit_run on w_audit(runid,seq)"}},
        // A voided winner keeps its record; the void is a row of its own, with its time.
        {"Select detailid from w_void",
         {"create table w_void(id counter,runid Long,detailid Long,vtime text(19))",
          "create unique index w_void_detail on w_void(detailid)"}},
        // A winner row moved from another database keeps the id its run's records name it by.
        {"Select auditid from w_rundetail", {"ALTER TABLE w_rundetail add COLUMN auditid Long"}},
        // The public value's digits as typed, until the first start seals them: a run whose value
        // the hall has begun to call out is resumed with it, never dropped.
        {"Select typed from w_run", {"ALTER TABLE w_run add COLUMN typed text(64)"}},
        // The preset files the runs' descriptors name, as drawn (audit/KeptFiles.h).
        {"Select digest from w_auditfile",
         {"create table w_auditfile(id counter,digest text(64),body memo)",
          "create unique index w_auditfile_digest on w_auditfile(digest)"}},
        // Who may win each class; NULL in older databases is the whole list.
        {"Select scope from w_bingoclass", {"ALTER TABLE w_bingoclass add COLUMN scope memo"}},
        // On-site check-in (checkin/CheckinStore.h): each activity's session and its arrivals.
        {"Select identify from w_checkinsession",
         {"create table w_checkinsession(mid Long,state Long,port Long,identify memo,opened text(19),closed text(19))",
          "create unique index w_checkinsession_mid on w_checkinsession(mid)"}},
        {"Select devicefree from w_checkin",
         {"create table w_checkin(id counter,mid Long,entrant Long,line memo,arrived text(19),device text(16),"
          "byhand Long,undone Long,devicefree Long)",
          "create index w_checkin_mid on w_checkin(mid,entrant)"}},
    };
    for (const Step &step : steps) {
        if (runSql(qry, QString::fromUtf8(step.probe), false))
            continue;
        for (const char *s : step.statements)
            runSql(qry, QString::fromUtf8(s), true);
    }
    qry.close();
}

} // namespace store
