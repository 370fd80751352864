#include "run/Voiding.h"

#include "activity/ActivityStore.h"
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

Hook &hook()
{
    static Hook h;
    return h;
}

} // namespace

bool readWinner(store::Query &qry, int detailId, Winner *out)
{
    if (!store::runSql(qry, "Select id,runid,classid,classname,bingoperson from w_rundetail where id=" + num(detailId),
                       false) ||
        qry.eof())
        return false;
    out->id = qry.fieldInt("id");
    out->runId = qry.fieldInt("runid");
    out->classId = qry.fieldInt("classid");
    out->className = qry.fieldText("classname");
    out->person = qry.fieldText("bingoperson");
    return true;
}

QSet<int> voidedIn(store::Query &qry, int runId)
{
    QSet<int> out;
    if (!store::runSql(qry, "Select detailid from w_void where runid=" + num(runId), false))
        return out;
    for (; !qry.eof(); qry.next())
        out.insert(qry.fieldInt("detailid"));
    return out;
}

int countingWinners(store::Query &qry, int runId, int classId)
{
    if (!store::runSql(qry,
                       "select count(*) as c from w_rundetail where runid=" + num(runId) +
                           " and classid=" + num(classId) + " and id not in (select detailid from w_void)",
                       false))
        return -1;
    return qry.fieldInt("c");
}

int runInProgress(store::Query &qry, const ActivityModel &act)
{
    if (act.CurClass < 0 || !store::runSql(qry, "select runid from w_bingo where id=" + num(act.id), false) ||
        qry.eof())
        return -1;
    const int run = qry.fieldInt("runid");
    if (run < 0 || !store::runSql(qry, "select curclass from w_run where id=" + num(run), false) || qry.eof() ||
        qry.fieldInt("curclass") < 0)
        return -1;
    return run;
}

QString refusal(store::Query &qry, const ActivityModel &act, int runInProgress, const Winner &w)
{
    if (w.id < 0)
        return QStringLiteral("请先选择要作废的中奖者。");
    if (runInProgress < 0 || w.runId != runInProgress || act.CurClass < 0)
        return QStringLiteral("只能作废当前正在进行的抽奖中的中奖者。");
    if (voidedIn(qry, w.runId).contains(w.id))
        return QStringLiteral("\"%1\"已经作废。").arg(w.person);
    const int k = w.classId;
    if (k < 0 || k >= act.classes.size())
        return QStringLiteral("\"%1\"所在的奖项已不存在，不能作废。").arg(w.className);
    // Classes are drawn from the bottom up: the class after k is k - 1.
    const bool current = act.CurClass == k;
    const bool justCompleted = act.CurClass == k - 1 && act.CurBingoNum == 0;
    if (!current && !justCompleted)
        return QStringLiteral("\"%1\"之后已经抽出了其他奖项的中奖者，不能再作废此奖项的中奖者。").arg(w.className);
    return {};
}

bool apply(store::Query &qry, ActivityModel &act, const Winner &w, QString *error)
{
    const QString time = store::timestampText();
    QString why;
    bool ok = qry.beginTransaction();
    if (!ok)
        why = QStringLiteral("cannot begin a transaction");
    if (ok) {
        qry.close();
        qry.setSql("insert into w_void(runid,detailid,vtime) values(:runid,:detailid,:vtime)");
        qry.setParam("runid", w.runId);
        qry.setParam("detailid", w.id);
        qry.setParam("vtime", time);
        ok = qry.execSql();
        if (!ok)
            why = qry.lastError();
    }
    if (ok && hook()) {
        ok = hook()(qry, w, time);
        if (!ok)
            why = qry.lastError();
    }
    int count = -1;
    if (ok) {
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
            why = QStringLiteral("cannot commit");
    }
    if (!ok) {
        if (qry.inTransaction())
            qry.rollback();
        if (error)
            *error = why;
        return false;
    }
    act.CurClass = w.classId;
    act.CurBingoNum = count;
    ActivityStore::setStateTexts(act, act.classes.value(w.classId).text);
    return true;
}

void setHook(Hook h)
{
    hook() = std::move(h);
}

QString marked(const QString &person)
{
    return person + QStringLiteral("（作废）");
}

} // namespace voiding
