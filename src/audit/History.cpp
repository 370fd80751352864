/*
 * Links an activity's runs and checks one run's chain. activityTip and loadEarlier read w_run and
 * w_audit through the caller's query, closing it after each statement, and both follow the `after`
 * text in a run's first record, matched against recordHash of stored texts. damageIn compares
 * stored records with their parses; declared and brokenRecord pair each damage with its `broken`
 * record.
 */
#include "audit/History.h"

#include "store/Query.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <set>

namespace audit
{

namespace
{

// Copies the query's error out when asked for and closes the query, so a caller can return its
// result directly.
bool failed(store::Query &qry, QString *error)
{
    if (error)
        *error = qry.lastError();
    qry.close();
    return false;
}

// The first record's `after`, when it has one.
QString afterOf(const QString &firstText)
{
    // Empty when the text is no JSON object or its `after` is missing or not a string; callers
    // take empty as no earlier run.
    return QJsonDocument::fromJson(firstText.toUtf8()).object().value(QLatin1String("after")).toString();
}

} // namespace

bool activityTip(store::Query &qry, int activity, QString &hash, QString *error)
{
    hash.clear();
    std::map<int, int> rowActivity; // run id -> its tab, for runs whose row is there
    qry.setSql(QStringLiteral("select id,bingoid from w_run"));
    if (!qry.open())
        return failed(qry, error);
    for (; !qry.eof(); qry.next())
        rowActivity[qry.fieldInt("id")] = qry.fieldInt("bingoid");
    qry.close();
    std::map<int, std::vector<QString>> chains; // run id -> record texts, in chain order
    qry.setSql(QStringLiteral("select runid,body from w_audit order by runid asc,seq asc,id asc"));
    if (!qry.open())
        return failed(qry, error);
    for (; !qry.eof(); qry.next())
        chains[qry.fieldInt("runid")].push_back(qry.fieldText("body"));
    qry.close();

    std::set<QString> named; // records a run of the activity follows
    std::vector<int> ours;
    for (const auto &[run, texts] : chains) {
        const auto row = rowActivity.find(run);
        // A run whose w_run row is gone falls back to its first record's activity, 0 when that is
        // missing; every chains entry has at least one text, so front() exists.
        const int tab = row != rowActivity.end()
                            ? row->second
                            : QJsonDocument::fromJson(texts.front().toUtf8()).object().value("activity").toInt();
        if (tab != activity)
            continue;
        ours.push_back(run);
        const QString after = afterOf(texts.front());
        if (!after.isEmpty())
            named.insert(after);
    }
    // The newest run no later run follows. A run imported from another laptop takes ids in the
    // order it was moved, so the links decide before the ids do.
    int tip = -1;
    for (int run : ours) {
        bool followed = false;
        // A run counts as followed when any of its records, hashed from its text, is named.
        // Example: run 5's first record names run 9's last, so 9 is followed and 5 is the tip
        // despite its smaller id; among several unfollowed runs the largest id wins.
        for (const QString &t : chains[run])
            followed = followed || named.count(recordHash(t)) > 0;
        if (!followed)
            tip = std::max(tip, run);
    }
    // With no run of the activity, hash stays empty.
    if (tip >= 0)
        hash = recordHash(chains[tip].back());
    return true;
}

bool loadEarlier(store::Query &qry, int runId, const std::vector<StoredRecord> &records,
                 std::vector<std::vector<StoredRecord>> &out, QString *error)
{
    out.clear();
    // A run already visited stops the walk, so links that loop back end it.
    std::set<int> seen{runId};
    QString link = records.empty() ? QString() : afterOf(records.front().text);
    while (!link.isEmpty()) {
        // The stored hash finds the record; the check recomputes it.
        qry.setSql(QStringLiteral("select distinct runid from w_audit where hash=:h"));
        qry.setParam("h", link);
        if (!qry.open())
            return failed(qry, error);
        std::vector<int> runs;
        for (; !qry.eof(); qry.next())
            runs.push_back(qry.fieldInt("runid"));
        qry.close();
        int next = -1;
        // Of the runs holding that hash, one not yet seen is taken.
        for (int r : runs) {
            if (!seen.count(r))
                next = r;
        }
        if (next < 0)
            return true; // nowhere to go: the check names the missing record
        seen.insert(next);
        std::vector<StoredRecord> chain;
        if (!readChain(qry, next, chain, error))
            return false;
        link = chain.empty() ? QString() : afterOf(chain.front().text);
        out.push_back(std::move(chain));
    }
    return true;
}

std::vector<ChainDamage> damageIn(const std::vector<StoredRecord> &records, const std::vector<ParsedRecord> &parsed)
{
    std::vector<ChainDamage> out;
    QString expectedPrev = genesisHash();
    // parsed needs an entry per record, same order. The next link is checked against the
    // recomputed hash, so one edited record gives "hash" at itself and "link" at the next, whose
    // prev holds the old hash. An unreadable record gets no link check but still chains.
    for (size_t i = 0; i < records.size(); ++i) {
        const QString hash = recordHash(records[i].text);
        if (!records[i].hash.isEmpty() && records[i].hash != hash)
            out.push_back({qint64(i), QStringLiteral("hash"), records[i].hash, hash});
        if (!parsed[i].ok)
            out.push_back({qint64(i), QStringLiteral("unreadable"), QString(), hash});
        else if (parsed[i].rec.prev != expectedPrev)
            out.push_back({qint64(i), QStringLiteral("link"), expectedPrev, parsed[i].rec.prev});
        expectedPrev = hash;
    }
    return out;
}

bool declared(const ChainDamage &d, const std::vector<ParsedRecord> &parsed)
{
    // Only records after the damaged one count; an `at` of -1 starts at record 0.
    for (size_t i = size_t(std::max<qint64>(0, d.at + 1)); i < parsed.size(); ++i) {
        const Record &r = parsed[i].rec;
        if (parsed[i].ok && r.kind == Kind::Broken && r.at == d.at && r.what == d.what && r.expected == d.expected &&
            r.found == d.found)
            return true;
    }
    return false;
}

Record brokenRecord(const ChainDamage &d)
{
    // Only kind and the four damage fields are set; run, prev and time are left to the caller.
    Record r;
    r.kind = Kind::Broken;
    r.at = d.at;
    r.what = d.what;
    r.expected = d.expected;
    r.found = d.found;
    return r;
}

} // namespace audit
