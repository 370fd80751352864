/*
 * Builds a RunReport for one run from the database and the run's audit chain. loadRunReport first
 * reads the run's evidence and the activity's titles. It then replays the parsed chain records to
 * learn the classes, the stop times, the seal and the commitment, and adds the void times. Each
 * detail row is filed as a winner under its class, and the prizes and the chain head are attached
 * last. The classes pass through a map keyed by position, so they come out ordered from position 0
 * upward. reportFileName works only on a loaded report and touches no database.
 */
#include "results/Report.h"

#include "audit/Chain.h"
#include "audit/ClassRule.h"
#include "audit/Evidence.h"
#include "store/Query.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace results
{
namespace
{

QString num(qint64 n)
{
    return QString::number(n);
}

// Copies the query's error into `error` when asked for one and closes the query so the shared
// query can be reused. It returns false so callers can simply write `return failed(qry, error);`.
bool failed(store::Query &qry, QString *error)
{
    if (error)
        *error = qry.lastError();
    qry.close();
    return false;
}

// The prize of each class as the activity names it, by position. Only a class whose name is
// still the one the run drew is given its prize: a class list changed since names another class.
bool attachPrizes(store::Query &qry, int activity, std::vector<ReportClass> &classes, QString *error)
{
    qry.setSql("select classid,ClassName,Prize,MemoPrize from w_bingoclass where mid=" + num(activity));
    if (!qry.open())
        return failed(qry, error);
    for (; !qry.eof(); qry.next()) {
        const int pos = qry.fieldInt("classid");
        for (ReportClass &c : classes) {
            // Both the position and the stored name must match. A row whose position matches but
            // whose name differs leaves that class's prize empty.
            if (c.pos != pos || c.name != qry.fieldText("ClassName"))
                continue;
            const QString prize = qry.fieldText("Prize").trimmed();
            const QString memo = qry.fieldText("MemoPrize").trimmed();
            // The note is bracketed only when both parts are present. With either part empty the
            // two are just joined, so a lone prize or a lone note stands as it is, and both empty
            // give an empty prize.
            c.prize = prize.isEmpty() || memo.isEmpty() ? prize + memo
                                                        : prize + QStringLiteral("（") + memo + QStringLiteral("）");
        }
    }
    qry.close();
    return true;
}

} // namespace

int RunReport::winnerCount() const
{
    // Counts every winner row, voided ones included; the report subtracts voidedCount to get the
    // winners that stand.
    int n = 0;
    for (const ReportClass &c : classes)
        n += int(c.winners.size());
    return n;
}

int RunReport::voidedCount() const
{
    int n = 0;
    for (const ReportClass &c : classes)
        n += int(std::count_if(c.winners.begin(), c.winners.end(), [](const ReportWinner &w) { return w.voided; }));
    return n;
}

bool loadRunReport(store::Query &qry, int runId, const QString &made, RunReport &out, QString *error)
{
    // Resetting first clears anything from an earlier load, though a later failure can still leave
    // the fields filled so far.
    out = RunReport();
    out.runId = runId;
    out.made = made;
    audit::RunEvidence ev;
    if (!audit::loadRunEvidence(qry, runId, ev, error))
        return false;
    // The evidence load can succeed with no row for the run; that case is returned as an error
    // naming the id.
    if (!ev.rowPresent) {
        if (error)
            *error = QStringLiteral("没有编号为 %1 的抽奖记录").arg(runId);
        return false;
    }
    out.activity = ev.activity;
    out.started = ev.started;
    out.finished = ev.ended;

    qry.setSql("select title,Subtitle from w_bingo where id=" + num(ev.activity));
    if (!qry.open())
        return failed(qry, error);
    out.title = qry.fieldText("title");
    out.subtitle = qry.fieldText("Subtitle");
    qry.close();

    // The classes as the run was last told them (its newest descriptor), so a class with nothing
    // drawn yet still shows; then every class that has winner rows.
    std::map<int, ReportClass> classes;
    QHash<qint64, QString> stopTimes; // winner row -> time of its stop
    // Records that failed to parse are skipped, so a damaged record adds nothing instead of
    // stopping the report.
    const std::vector<audit::ParsedRecord> parsed = audit::parseChain(ev.records);
    for (const audit::ParsedRecord &p : parsed) {
        if (!p.ok)
            continue;
        switch (p.rec.kind) {
        case audit::Kind::Descriptor:
            // Each descriptor replaces the whole class set, so only the newest one decides which
            // classes and totals appear.
            classes.clear();
            for (const audit::ClassEntry &c : p.rec.classes) {
                // A class without a prize count is passed over by the draw.
                if (c.total > 0) {
                    classes[c.pos] = ReportClass{c.pos, c.name, {}, c.total, {}, {}};
                    if (c.hasRule())
                        classes[c.pos].rule = QStringLiteral("抽奖范围：%1（可抽 %2 / %3 人）")
                                                  .arg(audit::ruleWords(c))
                                                  .arg(c.count)
                                                  .arg(p.rec.listCount);
                }
            }
            break;
        case audit::Kind::Public:
            out.sealed = true;
            out.publicValue = p.rec.value;
            break;
        case audit::Kind::End:
            out.ended = p.rec.time;
            break;
        case audit::Kind::Stop:
            // A stop lists the winner rows it drew by detail id, and each is stamped with that
            // stop's time. A later stop naming the same row overwrites the earlier time.
            for (const audit::RecordWinner &w : p.rec.winners)
                stopTimes.insert(w.detail, p.rec.time);
            break;
        case audit::Kind::Start:
            out.commitment = p.rec.commitment;
            break;
        default:
            break;
        }
    }
    QHash<qint64, QString> voidTimes;
    qry.setSql("select detailid,vtime from w_void where runid=" + num(runId));
    // If the void query does not open, voidTimes stays empty and voided winners carry no time; the
    // load still goes on.
    if (qry.open()) {
        for (; !qry.eof(); qry.next())
            voidTimes.insert(qry.fieldText("detailid").toLongLong(), qry.fieldText("vtime"));
    }
    qry.close();
    // order counts across all classes, so it is a winner's place in the whole run, not within its
    // class.
    int order = 0;
    for (const audit::DetailRow &row : ev.rows) { // in drawing order
        auto it = classes.find(row.classId);
        // A class that has winners but is absent from the newest descriptor is added with total
        // -1. A known class is renamed only while it has no winners yet, so the first drawn row's
        // name wins.
        if (it == classes.end())
            it = classes.emplace(row.classId, ReportClass{row.classId, row.className, {}, -1, {}, {}}).first;
        else if (it->second.winners.empty())
            it->second.name = row.className; // the name the winners were drawn under
        it->second.winners.push_back({row.person, row.voided, row.voided ? voidTimes.value(row.id) : QString(),
                                      stopTimes.value(row.id), order++});
    }
    // Map iteration is ascending by position, so out.classes runs from the top prize (0) down.
    for (auto &[pos, c] : classes)
        out.classes.push_back(std::move(c));
    if (!attachPrizes(qry, ev.activity, out.classes, error))
        return false;

    // A run with no chain records leaves audited false and no head. Its commitment comes only from
    // a Start record, and the evidence row's commitment is not consulted.
    if (!ev.records.empty()) {
        const audit::ChainHead head = audit::headOf(ev.records);
        out.audited = true;
        out.anchored = head.anchored;
        // An anchored head's commitment overrides the one a Start record gave. The evidence row's
        // commitment is used only when both are empty.
        if (head.anchored)
            out.commitment = head.commitment;
        if (out.commitment.isEmpty())
            out.commitment = ev.commitment;
        out.head = head.hash;
    }
    return true;
}

QString reportFileName(const RunReport &report)
{
    QString title = report.title.trimmed();
    for (QChar &c : title) {
        // Path separators, the other reserved characters and control characters each become an
        // underscore; "A/B:C" becomes "A_B_C".
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    if (title.isEmpty())
        title = QStringLiteral("抽奖");
    // The first ten characters of the start time stand for the day. With no start time the name
    // has no day part.
    const QString day = report.started.left(10);
    return title + QStringLiteral("-开奖结果") + (day.isEmpty() ? QString() : QStringLiteral("-") + day) +
           QStringLiteral(".pdf");
}

} // namespace results
