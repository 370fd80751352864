/*
 * Keeps an activity's check-in in two tables: its session in w_checkinsession, found by mid, and
 * one row per arrival in w_checkin. checkIn makes its two refusal checks and its insert inside one
 * transaction. undo and freeDevice only set flags on a row, so arrivals still returns every row
 * while count, present and presentSet skip the undone ones. presentSet works only once the session
 * has been saved as Closed.
 */
#include "checkin/CheckinStore.h"

#include "store/Query.h"

#include <algorithm>

namespace checkin
{

namespace
{

// The stored numbers are 1 for Open and 2 for Closed; valueOf writes the same numbers, and any
// other stored value reads back as None.
Session::State stateOf(int v)
{
    return v == 1 ? Session::State::Open : v == 2 ? Session::State::Closed : Session::State::None;
}

int valueOf(Session::State s)
{
    return s == Session::State::Open ? 1 : s == Session::State::Closed ? 2 : 0;
}

} // namespace

Session CheckinStore::session(int activity)
{
    Session s;
    s.activity = activity;
    store::Query q(m_db);
    q.setSql(QStringLiteral("select state,port,identify,opened,closed from w_checkinsession where mid=:m"));
    q.setParam("m", activity);
    // When the activity has no session row, the Session defaults are returned, with state None and
    // port 8080.
    if (q.open() && !q.eof()) {
        s.state = stateOf(q.fieldInt("state"));
        s.port = q.fieldInt("port");
        s.how = IdentifyBy::fromText(q.fieldText("identify"));
        s.opened = q.fieldText("opened");
        s.closed = q.fieldText("closed");
    }
    return s;
}

bool CheckinStore::saveSession(const Session &s, QString *error)
{
    store::Query q(m_db);
    q.setSql(QStringLiteral("insert or replace into w_checkinsession(mid,state,port,identify,opened,closed) "
                            "values(:m,:s,:p,:i,:o,:c)"));
    q.setParam("m", s.activity);
    q.setParam("s", valueOf(s.state));
    q.setParam("p", s.port);
    q.setParam("i", s.how.toText());
    q.setParam("o", s.opened);
    q.setParam("c", s.closed);
    const bool ok = q.execSql();
    if (!ok && error)
        *error = q.lastCause();
    return ok;
}

CheckinStore::Result CheckinStore::checkIn(int activity, qsizetype entrant, const QString &line, const QString &device,
                                           const QString &at)
{
    Result r;
    store::Query q(m_db);
    // If the transaction cannot begin, the Result keeps its default outcome, Failed.
    if (!q.beginTransaction()) {
        r.error = q.lastCause();
        return r;
    }
    // Closes the open query before rolling back, and returns a copy of r with the database's cause
    // of the failure.
    auto fail = [&] {
        r.outcome = Outcome::Failed;
        r.error = q.lastCause();
        q.close();
        q.rollback();
        return r;
    };
    // Any arrival of this entrant that is not undone refuses the check-in; ordering by id makes
    // the reported time that of his earliest such arrival.
    q.setSql(QStringLiteral("select arrived from w_checkin where mid=:m and entrant=:e and undone=0 order by id"));
    q.setParam("m", activity);
    q.setParam("e", qint64(entrant));
    if (!q.open())
        return fail();
    if (!q.eof()) {
        r.outcome = Outcome::Already;
        r.at = q.fieldText("arrived");
        q.close();
        q.rollback();
        return r;
    }
    q.close();
    // Only phones are limited to one person. Staff check-ins have an empty device and skip this
    // check, and a phone arrival whose devicefree flag is set no longer blocks that phone.
    if (!device.isEmpty()) {
        q.setSql(QStringLiteral("select line from w_checkin where mid=:m and device=:d and undone=0 and devicefree=0"));
        q.setParam("m", activity);
        q.setParam("d", device);
        if (!q.open())
            return fail();
        if (!q.eof()) {
            r.outcome = Outcome::DeviceUsed;
            r.otherLine = q.fieldText("line");
            q.close();
            q.rollback();
            return r;
        }
        q.close();
    }
    q.setSql(QStringLiteral("insert into w_checkin(mid,entrant,line,arrived,device,byhand,undone,devicefree) "
                            "values(:m,:e,:l,:a,:d,:h,0,0)"));
    q.setParam("m", activity);
    q.setParam("e", qint64(entrant));
    q.setParam("l", line);
    q.setParam("a", at);
    q.setParam("d", device);
    // An empty device marks the arrival as made by staff.
    q.setParam("h", device.isEmpty() ? 1 : 0);
    // A failed commit also goes through fail, so nothing is left half-written.
    if (!q.execSql() || !q.commit())
        return fail();
    r.outcome = Outcome::CheckedIn;
    r.at = at;
    return r;
}

bool CheckinStore::setFlag(const char *column, qint64 arrivalId, QString *error)
{
    store::Query q(m_db);
    // The column name goes into the SQL text rather than being bound, so only the two flag names
    // in this file are passed.
    q.setSql(QStringLiteral("update w_checkin set %1=1 where id=:i").arg(QLatin1String(column)));
    q.setParam("i", arrivalId);
    const bool ok = q.execSql();
    if (!ok && error)
        *error = q.lastCause();
    return ok;
}

bool CheckinStore::undo(qint64 arrivalId, QString *error)
{
    // The arrival row stays in place, so arrivals still lists it marked as undone.
    return setFlag("undone", arrivalId, error);
}

bool CheckinStore::freeDevice(qint64 arrivalId, QString *error)
{
    return setFlag("devicefree", arrivalId, error);
}

QVector<Arrival> CheckinStore::arrivals(int activity)
{
    QVector<Arrival> out;
    store::Query q(m_db);
    q.setSql(QStringLiteral("select id,entrant,line,arrived,device,byhand,undone,devicefree from w_checkin "
                            "where mid=:m order by id"));
    q.setParam("m", activity);
    if (!q.open())
        return out;
    for (; !q.eof(); q.next())
        out.append(Arrival{q.fieldInt("id"), q.fieldInt("entrant"), q.fieldText("line"), q.fieldText("arrived"),
                           q.fieldText("device"), q.fieldInt("byhand") != 0, q.fieldInt("undone") != 0,
                           q.fieldInt("devicefree") != 0});
    return out;
}

int CheckinStore::count(int activity)
{
    store::Query q(m_db);
    // Counts each entrant once, even when he has more than one arrival that is not undone.
    q.setSql(QStringLiteral("select count(distinct entrant) as n from w_checkin where mid=:m and undone=0"));
    q.setParam("m", activity);
    return q.open() ? q.fieldInt("n") : 0;
}

std::vector<qsizetype> CheckinStore::present(int activity)
{
    std::vector<qsizetype> out;
    store::Query q(m_db);
    q.setSql(QStringLiteral("select distinct entrant from w_checkin where mid=:m and undone=0 order by entrant"));
    q.setParam("m", activity);
    if (q.open())
        for (; !q.eof(); q.next())
            out.push_back(q.fieldInt("entrant"));
    return out;
}

entrants::RuleFile CheckinStore::presentSet(int activity, QString *why)
{
    entrants::RuleFile out;
    const Session s = session(activity);
    // Refused unless the session is Closed; why tells an open check-in apart from one that never
    // existed.
    if (s.state != Session::State::Closed) {
        if (why)
            *why = s.state == Session::State::Open ? QStringLiteral("现场签到还没有结束，请先在“现场签到”中结束签到")
                                                   : QStringLiteral("本活动还没有签到数据");
        return out;
    }
    store::Query q(m_db);
    // The line each entrant had when he first checked in (undone arrivals aside).
    q.setSql(QStringLiteral("select entrant,line from w_checkin where mid=:m and undone=0 order by entrant,id"));
    q.setParam("m", activity);
    if (!q.open()) {
        if (why)
            *why = q.lastError();
        return out;
    }
    // These three bytes are the UTF-8 byte-order mark the file starts with.
    out.bytes = QByteArray("\xEF\xBB\xBF");
    qint64 last = -1;
    for (; !q.eof(); q.next()) {
        const qint64 entrant = q.fieldText("entrant").toLongLong();
        if (entrant == last)
            continue;
        last = entrant;
        // Every line, including the last, ends with a newline.
        out.bytes += q.fieldText("line").toUtf8() + '\n';
    }
    // Only this path sets present, so a set returned early is never taken as a check-in result.
    out.present = true;
    return out;
}

bool CheckinStore::clear(int activity, QString *error)
{
    store::Query q(m_db);
    if (!q.beginTransaction())
        return false;
    bool ok = true;
    // Both deletes run in one transaction; once one statement fails, the && skips the rest and the
    // whole transaction is rolled back.
    for (const char *sql : {"delete from w_checkin where mid=:m", "delete from w_checkinsession where mid=:m"}) {
        q.setSql(QString::fromUtf8(sql));
        q.setParam("m", activity);
        ok = ok && q.execSql();
    }
    if (ok)
        ok = q.commit();
    if (!ok) {
        if (error)
            *error = q.lastCause();
        q.rollback();
    }
    return ok;
}

} // namespace checkin
