/*
 * Reads a winner record, decides whether it may be voided, and records the void. The steps share
 * one store::Query: each function closes it before returning, so the next one can reuse it.
 * refusal() must be empty before apply() is called. apply() runs in one transaction: it inserts
 * the void row, appends the audit record, recounts the class's counting winners and moves the run
 * back to that class. After the commit it updates the in-memory ActivityModel to match.
 */
#include "run/Voiding.h"

#include "activity/ActivityStore.h"
#include "audit/Chain.h"
#include "store/Query.h"
#include "store/Runner.h"

namespace voiding
{

namespace
{

QString num(qint64 v)
{
    return QString::number(v);
}

} // namespace

bool readWinner(store::Query &qry, int detailId, Winner *out)
{
    // Found only when the query runs and returns a row. Otherwise *out is left untouched, so a
    // default Winner keeps id -1, which refusal() reports as nothing chosen.
    const bool found =
        store::runSql(qry, "Select id,runid,classid,classname,bingoperson from w_rundetail where id=" + num(detailId),
                      false) &&
        !qry.eof();
    if (found) {
        out->id = qry.fieldInt("id");
        out->runId = qry.fieldInt("runid");
        out->classId = qry.fieldInt("classid");
        out->className = qry.fieldText("classname");
        out->person = qry.fieldText("bingoperson");
    }
    qry.close();
    return found;
}

QSet<int> voidedIn(store::Query &qry, int runId)
{
    QSet<int> out;
    // A failed query gives the same empty set as a run with no voids.
    if (store::runSql(qry, "Select detailid from w_void where runid=" + num(runId), false)) {
        for (; !qry.eof(); qry.next())
            out.insert(qry.fieldInt("detailid"));
    }
    qry.close();
    return out;
}

int countingWinners(store::Query &qry, int runId, int classId)
{
    // The subquery excludes any voided detail row, whatever its run. For example, 5 recorded
    // winners in the class with 1 voided gives 4.
    if (!store::runSql(qry,
                       "select count(*) as c from w_rundetail where runid=" + num(runId) +
                           " and classid=" + num(classId) + " and id not in (select detailid from w_void)",
                       false))
        return -1;
    // count(*) always yields one row, so no eof check is needed.
    const int c = qry.fieldInt("c");
    qry.close();
    return c;
}

int runInProgress(store::Query &qry, const ActivityModel &act)
{
    if (act.CurClass < 0)
        return -1;
    const QString a = num(act.id);
    // The run must be the one w_bingo names for this activity, must belong to it through bingoid,
    // and must not have curclass -1.
    const bool found = store::runSql(qry,
                                     "select id from w_run where id=(select runid from w_bingo where id=" + a +
                                         ") and bingoid=" + a + " and curclass<>-1",
                                     false) &&
                       !qry.eof();
    const int run = found ? qry.fieldInt("id") : -1;
    qry.close();
    return run;
}

int countingInRun(store::Query &qry, const ActivityModel &act, int classId)
{
    if (!act.runInProgress() || classId < 0)
        return 0;
    // Only the class being drawn has a position count; every other class starts from 0.
    const int fromPosition = classId == act.CurClass ? act.CurBingoNum : 0;
    const int run = runInProgress(qry, act);
    // For example, class 2 being drawn at CurBingoNum 3 with 2 counted rows gives 3. A -1 read
    // error is never above 0, so qMax drops it.
    const int counted = run < 0 ? 0 : countingWinners(qry, run, classId);
    return qMax(fromPosition, counted);
}

QString refusal(store::Query &qry, const ActivityModel &act, int runInProgress, const Winner &w)
{
    if (w.id < 0)
        return QString::fromUtf8(kChooseText);
    if (runInProgress < 0 || w.runId != runInProgress || act.CurClass < 0)
        return QStringLiteral("只能作废当前正在进行的抽奖中的中奖者，已结束的抽奖不能作废。");
    if (voidedIn(qry, w.runId).contains(w.id))
        return QStringLiteral("\"%1\"已经作废。").arg(w.person);
    const int k = w.classId;
    if (k < 0 || k >= act.classes.size())
        return QStringLiteral("\"%1\"所在的奖项已不存在，不能作废。").arg(w.className);
    const QString later =
        QStringLiteral("\"%1\"之后已经抽出了其他奖项的中奖者，不能再作废此奖项的中奖者。").arg(w.className);
    // Classes are drawn from the bottom of the list up: the classes after k are those above it.
    // Once anything is drawn there, stepping back would mix the order of the draw.
    if (!store::runSql(qry,
                       "select count(*) as c from w_rundetail where runid=" + num(w.runId) + " and id>" + num(w.id) +
                           " and classid<>" + num(k),
                       false))
        return QStringLiteral("无法读取中奖记录，不能作废。");
    const int drawnAfter = qry.fieldInt("c");
    qry.close();
    // For example, with k = 2: CurClass 2 passes. CurClass 1 with CurBingoNum 0 passes. CurClass 1
    // with one already drawn is refused, and so is CurClass 3.
    if (drawnAfter > 0 || act.CurClass > k || (act.CurClass < k && act.CurBingoNum > 0))
        return later;
    return {};
}

bool apply(store::Query &qry, ActivityModel &act, const Winner &w, QString *error)
{
    QString why;
    // Each later step runs only if all earlier ones succeeded, so `why` holds the first failure's
    // text.
    bool ok = qry.beginTransaction();
    if (!ok)
        why = store::busyText(qry);
    if (ok) {
        qry.close();
        qry.setSql("insert into w_void(runid,detailid,vtime) values(:runid,:detailid,:vtime)");
        qry.setParam("runid", w.runId);
        qry.setParam("detailid", w.id);
        qry.setParam("vtime", store::timestampText());
        ok = qry.execSql();
        if (!ok)
            why = qry.lastError();
    }
    // The audit chain says it too, in the same transaction: a void the chain does not know of
    // would make the run fail its check.
    if (ok)
        ok = audit::appendVoid(qry, w.runId, w.id, &why);
    int count = -1;
    if (ok) {
        // Counted after the insert, so the new void is already excluded. For example, 4 becomes 3,
        // and that becomes curbingonum.
        count = countingWinners(qry, w.runId, w.classId);
        ok = count >= 0;
        if (!ok)
            why = qry.lastError();
    }
    if (ok) {
        ok = store::runSql(qry,
                           "update w_run set curclass=" + num(w.classId) + ",curbingonum=" + num(count) +
                               " where id=" + num(w.runId),
                           true);
        if (!ok)
            why = qry.lastError();
    }
    if (ok) {
        ok = qry.commit();
        if (!ok)
            why = qry.lastError();
    }
    qry.close();
    if (!ok) {
        // Rolls back only if the transaction is still open after a failed step or commit.
        if (qry.inTransaction())
            qry.rollback();
        if (error)
            *error = why;
        return false;
    }
    // The model changes only after the commit, so it never shows a position the database lacks.
    act.CurClass = w.classId;
    act.CurBingoNum = count;
    // value() gives a default class if the index is out of range.
    ActivityStore::setStateTexts(act, act.classes.value(w.classId).text);
    return true;
}

QString marked(const QString &person)
{
    return person + QStringLiteral("（作废）");
}

} // namespace voiding
