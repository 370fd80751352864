// One chain per activity: each run's first descriptor names the last record of the run before it,
// so a later run's check lists the earlier ones, fails when one was thrown away after its public
// value was typed or when history was deleted or rewritten. And a run whose chain was found
// damaged goes on after a record that says so, which both checks name and never pass clean.
#include "AuditHelpers.h"

#include "activity/ActivityStore.h"
#include "audit/History.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace enginetest;

namespace
{

QString exportOf(Rig &r, int run, const QString &name)
{
    audit::RunEvidence ev;
    QString err;
    EXPECT_TRUE(audit::loadRunEvidence(r.store.qry, run, ev, &err)) << err.toStdString();
    const QString path = r.store.folder.file(name);
    EXPECT_TRUE(testutil::writeFile(path, audit::auditExportJson(ev)));
    return path;
}

void newShowing(Rig &r)
{
    r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
    r.activate();
}

// Deleted as the results viewer deletes: the chain says so, the rows go.
void deleteInViewer(Rig &r, int run)
{
    QString err;
    ASSERT_TRUE(audit::appendDeleted(r.store.qry, run, "viewer", &err)) << err.toStdString();
    r.exec("delete from w_rundetail where runid=" + QString::number(run));
    r.exec("delete from w_run where id=" + QString::number(run));
    r.act.CurClass = -1;
    r.act.CurBingoNum = 0;
    r.exec("update w_bingo set runid=-1 where id=1");
}

// Both checks of the later run, on the database and on its export: the four exit codes.
std::vector<int> laterRunVerdicts(Rig &r, int later, const audit::Anchors &photographed, QString *out)
{
    const QStringList anchors = anchorArgs(photographed);
    const QString file = exportOf(r, later, "later.json");
    const auto db = bothChecks(anchors + QStringList{r.store.folder.path()}, out);
    const auto ex = bothChecks(anchors + QStringList{"--audit", file, "--list", r.act.s.personList}, out);
    return {db.first, db.second, ex.first, ex.second};
}

} // namespace

// How the run before ended decides whether the next one can pass: a run thrown away once the
// hall's value was typed makes every later run of the activity fail, naming it.
TEST(ActivityChain, TheRunBeforeIsListedAndARunThrownAwayAfterItsValueFailsTheNext)
{
    const struct {
        const char *name;
        std::function<void(Rig &)> earlier;
        int code;
        const char *named;
    } cases[] = {
        {"finished",
         [](Rig &r) {
             r.type("11");
             drawToEnd(r);
         },
         0, "已抽完"},
        {"closed before a digit was typed", [](Rig &r) { r.engine->FormClose(); }, 0,
         "未抽出任何人就关闭（未输入公开随机数）"},
        {"finished, deleted later in the viewer",
         [](Rig &r) {
             r.type("11");
             drawToEnd(r);
             deleteInViewer(r, r.engine->runId());
         },
         0, "后来在查看抽奖结果中删除"},
        {"cleared with the value typed, not sealed",
         [](Rig &r) {
             r.type("5150");
             r.engine->FormClose();
             ActivityStore(r.store.qry).clearDraw(r.act);
         },
         1, "在主窗口清除（在输入公开随机数之后）"},
        {"cleared after a stop",
         [](Rig &r) {
             r.type("7");
             r.drawScreen();
             r.engine->FormClose();
             ActivityStore(r.store.qry).clearDraw(r.act);
         },
         1, "在主窗口清除（在输入公开随机数之后）"},
        {"deleted in the viewer mid-run",
         [](Rig &r) {
             r.type("7");
             r.drawScreen();
             r.engine->FormClose();
             deleteInViewer(r, r.engine->runId());
         },
         1, "未抽完就在查看抽奖结果中删除（在输入公开随机数之后）"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        setUp(r);
        r.activate();
        const QString earlierCommitment = r.engine->commitment();
        c.earlier(r);
        newShowing(r);
        ASSERT_NE(r.engine->commitment(), earlierCommitment);
        r.type("2718");
        drawToEnd(r);
        QString out;
        const std::vector<int> codes = laterRunVerdicts(r, r.engine->runId(), photos(r), &out);
        EXPECT_EQ(codes, std::vector<int>(4, c.code)) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.named))) << out.toStdString();
        EXPECT_TRUE(out.contains(audit::shortCommitment(earlierCommitment))) << out.toStdString();
        // The earlier run's commitment, photographed too, is found in the activity's chain that the
        // export carries. (On the database it is checked as a run of its own as well.)
        audit::Anchors both = photos(r);
        both.commitments << earlierCommitment.left(16);
        const QString file = exportOf(r, r.engine->runId(), "both.json");
        EXPECT_EQ(bothChecks(anchorArgs(both) + QStringList{"--audit", file, "--list", r.act.s.personList}, &out),
                  std::make_pair(c.code, c.code))
            << out.toStdString();
    }
}

// The first run of an activity says it has none before it, and older descriptors without the link
// still read as they did.
TEST(ActivityChain, TheFirstRunNamesNoneAndEachActivityHasItsOwnChain)
{
    Rig r;
    setUp(r);
    r.activate();
    r.type("1");
    drawToEnd(r);
    const int first = r.engine->runId();
    std::vector<audit::StoredRecord> stored;
    QString err;
    ASSERT_TRUE(audit::readChain(r.store.qry, first, stored, &err));
    const QJsonObject d = QJsonDocument::fromJson(stored.front().text.toUtf8()).object();
    ASSERT_TRUE(d.contains("after"));
    EXPECT_EQ(d["after"].toString(), QString());
    const QString last = audit::recordHash(stored.back().text);

    // Another tab's first run does not follow this one.
    QString tip;
    ASSERT_TRUE(audit::activityTip(r.store.qry, 2, tip, &err));
    EXPECT_EQ(tip, QString());
    ASSERT_TRUE(audit::activityTip(r.store.qry, 1, tip, &err));
    EXPECT_EQ(tip, last);

    newShowing(r);
    ASSERT_TRUE(audit::readChain(r.store.qry, r.engine->runId(), stored, &err));
    EXPECT_EQ(QJsonDocument::fromJson(stored.front().text.toUtf8()).object()["after"].toString(), last);
}

// Whoever holds the database deletes or rewrites the run before: the link breaks and the later
// run fails in both checks, on the database and on the export.
TEST(ActivityChain, DeletedOrRewrittenHistoryFailsTheLaterRun)
{
    const struct {
        const char *name;
        std::function<void(Rig &, int earlier)> tamper;
        bool dropEarlierFromExport;
    } cases[] = {
        {"the earlier run's records deleted",
         [](Rig &r, int e) { r.exec("delete from w_audit where runid=" + QString::number(e)); }, false},
        {"an earlier record rewritten, its chain re-hashed",
         [](Rig &r, int e) {
             rewriteChain(r, e, [](std::vector<audit::Record> &rs) { firstOf(rs, audit::Kind::Public)->value = "99"; });
         },
         false},
        {"an earlier record edited in place",
         [](Rig &r, int e) {
             r.exec("update w_audit set body=replace(body,'\"value\":\"11\"','\"value\":\"12\"') where runid=" +
                    QString::number(e));
         },
         false},
        {"a record added to the earlier run after the later one began",
         [](Rig &r, int e) {
             audit::ChainHead head;
             QString err;
             ASSERT_TRUE(audit::readHead(r.store.qry, e, head, &err));
             audit::Record extra;
             extra.kind = audit::Kind::Public;
             extra.value = "3";
             ASSERT_TRUE(audit::appendRecord(r.store.qry, e, head, extra, &err)) << err.toStdString();
         },
         false},
        {"the earlier runs left out of the export", [](Rig &, int) {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        setUp(r);
        r.activate();
        r.type("11");
        drawToEnd(r);
        const int earlier = r.engine->runId();
        newShowing(r);
        r.type("2718");
        drawToEnd(r);
        const int later = r.engine->runId();
        const audit::Anchors photographed = photos(r);
        c.tamper(r, earlier);
        QString out;
        if (c.dropEarlierFromExport) {
            const QString file = exportOf(r, later, "later.json");
            // Cut out as text: the records must stay exactly as written.
            QByteArray json = testutil::readFile(file);
            const qsizetype from = json.indexOf("\"earlier\"");
            const qsizetype to = json.indexOf("\"records\"");
            ASSERT_TRUE(from > 0 && to > from);
            json.remove(from, to - from);
            ASSERT_TRUE(testutil::writeFile(file, json));
            EXPECT_EQ(
                bothChecks(anchorArgs(photographed) + QStringList{"--audit", file, "--list", r.act.s.personList}, &out),
                std::make_pair(1, 1))
                << out.toStdString();
        } else {
            EXPECT_EQ(laterRunVerdicts(r, later, photographed, &out), std::vector<int>(4, 1)) << out.toStdString();
        }
        EXPECT_TRUE(out.contains("不符")) << out.toStdString();
    }
}

// A damaged chain no longer stops the evening: the run goes on after a record naming the break,
// the winners drawn before it stay, the operator is told once, and the check names the break and
// never passes clean. Damage that hides a rewrite still fails.
TEST(ActivityChain, ADamagedChainLetsTheRunGoOnAndIsNamed)
{
    const struct {
        const char *name;
        const char *damage;      // SQL on the run's chain, %1 its id
        bool headAfterFirstStop; // the hall photographed the record after stop 1
        int code;
    } cases[] = {
        {"a record's time edited",
         "update w_audit set body=replace(body,'\"time\":\"','\"time\":\"x') where runid=%1 and kind='stop'", false, 3},
        {"a stored hash damaged", "update w_audit set hash='00'||substr(hash,3) where runid=%1 and seq=1", false, 3},
        {"a record's time edited, the head after it photographed",
         "update w_audit set body=replace(body,'\"time\":\"','\"time\":\"x') where runid=%1 and kind='stop'", true, 1},
        {"a stop's winner rewritten without re-hashing",
         "update w_audit set body=replace(body,'\"text\":\"p','\"text\":\"q') where runid=%1 and kind='stop'", false,
         1},
        {"a stop record cut short", "update w_audit set body=substr(body,1,40) where runid=%1 and kind='stop'", false,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        setUp(r);
        r.activate();
        r.type("31");
        r.drawScreen();
        const QString afterFirst = r.engine->recordHead().left(16);
        const int run = r.engine->runId();
        const std::vector<std::pair<int, int>> before = r.records();
        r.engine->FormClose();
        r.exec(QString::fromUtf8(c.damage).arg(run));

        r.view.messages.clear();
        newShowing(r);
        const auto told = [&](const char *what) {
            int n = 0;
            for (const Message &m : r.view.messages)
                n += m.text.contains(QString::fromUtf8(what)) ? 1 : 0;
            return n;
        };
        EXPECT_EQ(told("记录链在第"), 1);
        EXPECT_EQ(r.engine->runId(), run);
        r.drawScreen();
        EXPECT_EQ(told("无法建立抽奖记录"), 0);
        r.reopen(); // said once: the break is on the record now
        EXPECT_EQ(told("记录链在第"), 1);
        drawToEnd(r);
        const std::vector<std::pair<int, int>> after = r.records();
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "a winner was thrown away";
        EXPECT_EQ(r.scalar("select count(*) as n from w_audit where kind='broken' and runid=" + QString::number(run)),
                  r.scalar("select count(*) as n from w_audit where kind='broken'"));
        EXPECT_GE(r.scalar("select count(*) as n from w_audit where kind='broken'"), 1);

        audit::Anchors photographed = photos(r);
        if (c.headAfterFirstStop)
            photographed.heads << afterFirst;
        QString out;
        EXPECT_EQ(laterRunVerdicts(r, run, photographed, &out), std::vector<int>(4, c.code)) << out.toStdString();
        if (c.code == 3) {
            EXPECT_TRUE(out.contains("记录链曾经损坏")) << out.toStdString();
        }
    }
}

// A database from before the link: the first new run follows the older run's last record, and the
// walk stops there, saying the older run is not followed further; the new run still passes.
TEST(ActivityChain, ARunAfterAnOlderFormatRunFollowsItAndPasses)
{
    Rig r;
    setUp(r);
    r.exec("insert into w_run(bingoid,btime,curclass,curbingonum) values(1,'2026-12-13 10:00:00',-1,0)");
    const int older = r.scalar("select max(id) as n from w_run");
    const QByteArray seed = audit::osRandom();
    QString err;
    ASSERT_TRUE(audit::saveRunSecret(r.store.qry, older, seed, audit::commitmentOf(seed), &err));
    audit::ChainHead head;
    audit::Record start;
    start.kind = audit::Kind::Start;
    start.activity = 1;
    start.commitment = audit::commitmentOf(seed);
    start.listDigest = QString(64, u'a');
    start.listCount = 30;
    ASSERT_TRUE(audit::appendRecord(r.store.qry, older, head, start, &err)) << err.toStdString();
    audit::Record end;
    end.kind = audit::Kind::End;
    end.legacy = true;
    ASSERT_TRUE(audit::appendRecord(r.store.qry, older, head, end, &err)) << err.toStdString();

    r.activate();
    r.type("5");
    drawToEnd(r);
    std::vector<audit::StoredRecord> stored;
    ASSERT_TRUE(audit::readChain(r.store.qry, r.engine->runId(), stored, &err));
    EXPECT_EQ(QJsonDocument::fromJson(stored.front().text.toUtf8()).object()["after"].toString(), head.hash);
    QString out;
    EXPECT_EQ(laterRunVerdicts(r, r.engine->runId(), photos(r), &out), std::vector<int>(4, 0)) << out.toStdString();
    EXPECT_TRUE(out.contains("旧版本")) << out.toStdString();
}
