#pragma once
// What the checks of old and anchored runs share: the records with their problems, how they are
// named in the report, and the winner rows held against the records. Only the verifier's own
// files include this.
#include "audit/Record.h"
#include "audit/Verify.h"
#include "entrants/Eligibility.h"

#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace audit::verifying
{


// More lines than any list the program reads (its files stop at 1 GiB): a count beyond is
// taken as it says for the messages, never as a size to allocate.
inline constexpr qint64 kMaxCount = qint64(1) << 28;

inline QString quoted(const QString &s)
{
    return QStringLiteral("“") + s + QStringLiteral("”");
}

inline QString describe(qint64 line, const QString &text, bool preset)
{
    return QStringLiteral("第%1行%2（%3）").arg(line + 1).arg(quoted(text), preset ? QStringLiteral("内定") : QStringLiteral("随机"));
}

// One record of the chain with what was found wrong with it.
struct Entry {
    Record rec;
    bool parsed = false;
    QStringList problems;
    QStringList notes;
};

inline QString labelOf(const Entry &e, int index)
{
    if (!e.parsed)
        return QStringLiteral("第%1条审计记录").arg(index + 1);
    switch (e.rec.kind) {
    case Kind::Descriptor:
        return index == 0 ? QStringLiteral("描述记录（承诺）") : QStringLiteral("第%1条记录（描述变更）").arg(index + 1);
    case Kind::Public:
        return QStringLiteral("公开随机数记录");
    case Kind::Start:
        return QStringLiteral("起始记录");
    case Kind::Stop:
        return QStringLiteral("第%1次抽取（%2）").arg(e.rec.stop).arg(e.rec.className);
    case Kind::Aborted:
        return QStringLiteral("第%1次抽取（未能保存）").arg(e.rec.stop);
    case Kind::List:
        return QStringLiteral("名单变更记录");
    case Kind::Void:
        return QStringLiteral("作废记录（中奖记录 #%1）").arg(e.rec.detail);
    case Kind::End:
        return QStringLiteral("结束记录");
    case Kind::Deleted:
        return QStringLiteral("删除记录");
    case Kind::Broken:
        return QStringLiteral("第%1条记录（记录链损坏）").arg(index + 1);
    }
    return {};
}

inline QString numbers(const std::vector<qint64> &v)
{
    QStringList out;
    for (qint64 x : v)
        out << QString::number(x);
    return QStringLiteral("[") + out.join(u',') + QStringLiteral("]");
}

// A winner row of the chain's records: where it stands in the chain, and whether a void covers it.
struct Covered {
    size_t entry;
    size_t winner;
    bool voided = false;
};

// The database's winner rows against the records that cover them; problems go to the record or
// the run. Returns the rows found in the chain.
inline std::map<qint64, bool> checkRows(const RunEvidence &ev, const std::map<qint64, Covered> &byDetail,
                                 std::vector<Entry> &entries, QStringList &runProblems)
{
    std::map<qint64, bool> rowSeen;
    for (const DetailRow &row : ev.rows) {
        const auto it = byDetail.find(row.id);
        if (it == byDetail.end()) {
            runProblems << QStringLiteral("中奖记录 #%1 %2 不在任何一次抽取的审计记录中：中奖记录被添加或改动过")
                               .arg(row.id)
                               .arg(quoted(row.person));
            continue;
        }
        rowSeen[row.id] = true;
        Entry &e = entries[it->second.entry];
        // What the program counts must be what the chain says: a void whose record is gone,
        // or a record whose void was taken back in the database, changes who won.
        if (row.voided && !it->second.voided)
            e.problems << QStringLiteral("中奖记录 #%1 %2 已作废，审计记录中却没有它的作废记录：作废记录被删除过")
                              .arg(row.id)
                              .arg(quoted(row.person));
        else if (!row.voided && it->second.voided)
            e.problems << QStringLiteral("中奖记录 #%1 %2 在审计记录中已作废，数据库中却没有作废：作废被撤销过")
                              .arg(row.id)
                              .arg(quoted(row.person));
        const RecordWinner &w = e.rec.winners[it->second.winner];
        bool lineOk = false;
        const qint64 line = row.line.trimmed().toLongLong(&lineOk);
        if (row.person != w.text || !lineOk || line != w.line || row.classId != e.rec.classId ||
            row.className != e.rec.className)
            e.problems << QStringLiteral("中奖记录 #%1 被改动过：现为%2第%3行%4，审计记录为%5第%6行%7")
                              .arg(row.id)
                              .arg(quoted(row.className), lineOk ? QString::number(line + 1) : row.line,
                                   quoted(row.person), quoted(e.rec.className))
                              .arg(w.line + 1)
                              .arg(quoted(w.text));
    }
    return rowSeen;
}


// The k-th winner of a record (from 0) against the list's line at its number.
inline void checkListed(QStringList &problems, size_t k, const RecordWinner &w, const QString &listed)
{
    if (listed != w.text)
        problems << QStringLiteral("第%1位中奖者记录为%2，名单第%3行却是%4")
                        .arg(k + 1)
                        .arg(quoted(w.text))
                        .arg(w.line + 1)
                        .arg(quoted(listed));
}

// The earlier runs of the run's activity, from its first descriptor's link back: each listed with
// how it ended; a link that leads nowhere, an earlier chain that does not hold, or an earlier run
// thrown away after its public value was typed is a problem of this run.
void checkHistory(const RunEvidence &ev, const Record &first, const Anchors &anchors, RunVerdict &v,
                  QStringList &runProblems);

// The classes' rules ("抽奖范围") of the descriptor in force, recomputed from the list and the
// kept files: each descriptor's `eligible` and `count` against the recomputation, each stop's
// winners against the set its class admits.
class RuleCheck
{
public:
    // `kept`: the files come from the database, where the program kept them with the run.
    explicit RuleCheck(bool kept) : m_kept(kept) {}
    // A descriptor drawn from `list` (null: not at hand). Problems go to `e`; each rule is told
    // in `v.lines` once per run.
    // `sealed`: a public value came before this descriptor.
    void descriptor(const Record &d, const entrants::EntrantList *list, const std::map<QString, QByteArray> &files,
                    bool sealed, Entry &e, RunVerdict &v);
    // Whether the winners of class `pos` can be recomputed: false when its rule could not be.
    bool known(int pos) const { return !m_unknown.count(pos); }
    // What class `pos` admits; null for the whole list.
    const entrants::Eligibility *admitted(int pos) const;
    // A stop's winners against its class's rule: one drawn by chance outside it is a problem, a
    // preset one outside it a note and a reservation.
    void stop(const Record &r, Entry &e);
    void reservations(QStringList &out) const;

private:
    bool m_kept;
    std::map<int, entrants::Eligibility> m_admitted;
    std::set<int> m_unknown;
    std::set<QString> m_told;
    QStringList m_hidden; // classes whose rule the run window did not show
    int m_outsidePresets = 0;
    QStringList m_outsideStops;
    std::map<QString, QString> m_present; // "仅已签到" classes: the present set's file so far
    QStringList m_presentChanged;         // ... changed after the public value was sealed
};

// A run drawn before anchoring: checked as it always was; it can never pass as anchored.
void verifyLegacy(const RunEvidence &ev, const std::vector<ListInput> &lists, RunVerdict &v);
// A run whose chain begins with its descriptor.
void verifyAnchored(const RunEvidence &ev, const std::vector<ListInput> &listFiles,
                    const std::vector<ListInput> &presetFiles, const Anchors &anchors, RunVerdict &v);

} // namespace audit::verifying
