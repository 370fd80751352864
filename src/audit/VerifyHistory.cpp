// The check of a run's place in its activity: the earlier runs its first descriptor leads back to.
#include "audit/VerifyParts.h"

#include "audit/Digest.h"
#include "audit/History.h"

#include <set>

namespace audit::verifying
{

namespace
{

struct Earlier {
    int run = -1;
    QString commitment;
    bool ended = false;
    bool valueTyped = false; // a public value was sealed (typed digits are sealed when a run is thrown away)
    QString deleted;         // the deleted record's reason, "" without one
    QString after;
    bool hasAfter = false;
    bool anchored = false;
};

QString endingText(const Earlier &e)
{
    QString how;
    if (e.ended)
        how = e.deleted.isEmpty() ? QStringLiteral("已抽完") : QStringLiteral("已抽完，后来在查看抽奖结果中删除");
    else if (e.deleted == QLatin1String("clear"))
        how = QStringLiteral("在主窗口清除");
    else if (e.deleted == QLatin1String("viewer"))
        how = QStringLiteral("未抽完就在查看抽奖结果中删除");
    else if (e.deleted == QLatin1String("empty"))
        how = QStringLiteral("未抽出任何人就关闭");
    else
        how = QStringLiteral("没有结束或删除记录");
    if (!e.ended)
        how += e.valueTyped ? QStringLiteral("（在输入公开随机数之后）") : QStringLiteral("（未输入公开随机数）");
    return how;
}

} // namespace

void checkHistory(const RunEvidence &ev, const Record &first, const Anchors &anchors, RunVerdict &v,
                  QStringList &runProblems)
{
    if (!first.hasAfter) {
        v.lines << QStringLiteral("  本活动之前的抽奖：这次抽奖由旧版本开始，描述记录不指向之前的记录，未核对");
        return;
    }
    if (first.after.isEmpty()) {
        v.lines << QStringLiteral("  本活动之前的抽奖：没有（这是本活动的第一次抽奖）");
        return;
    }
    v.lines << QStringLiteral("  本活动之前的抽奖（由近及远）：");
    std::set<size_t> visited;
    QString link = first.after;
    while (!link.isEmpty()) {
        // The chain holding the record the link names, found by its recomputed hash.
        size_t found = ev.earlier.size();
        size_t at = 0;
        for (size_t c = 0; c < ev.earlier.size() && found == ev.earlier.size(); ++c) {
            if (visited.count(c))
                continue;
            for (size_t i = 0; i < ev.earlier[c].size(); ++i) {
                if (recordHash(ev.earlier[c][i].text) == link) {
                    found = c;
                    at = i;
                    break;
                }
            }
        }
        if (found == ev.earlier.size()) {
            runProblems << QStringLiteral("本活动之前的记录 %1… 找不到：之前的抽奖被删除，或它的记录被改动过")
                               .arg(link.left(16));
            v.lines << QStringLiteral("    不符：之前的记录 %1… 找不到").arg(link.left(16));
            return;
        }
        visited.insert(found);
        const std::vector<StoredRecord> &chain = ev.earlier[found];
        const std::vector<ParsedRecord> parsed = parseChain(chain);
        Earlier e;
        e.commitment = recordHash(chain.front().text);
        QStringList problems;
        for (const ChainDamage &d : damageIn(chain, parsed)) {
            if (!declared(d, parsed))
                problems << QStringLiteral("第%1条记录不成链（%2）").arg(d.at + 1).arg(d.what);
        }
        for (size_t i = 0; i < parsed.size(); ++i) {
            if (!parsed[i].ok)
                continue;
            const Record &r = parsed[i].rec;
            if (i == 0) {
                e.run = r.run;
                e.anchored = r.kind == Kind::Descriptor;
                e.after = r.after;
                e.hasAfter = r.hasAfter;
            }
            e.ended = e.ended || r.kind == Kind::End;
            e.valueTyped = e.valueTyped || r.kind == Kind::Public;
            if (r.kind == Kind::Deleted)
                e.deleted = r.reason;
        }
        // The link names the run's last record; only a later deletion in the results viewer may
        // follow its end.
        const bool last = at + 1 == chain.size();
        const bool endThenDeleted = parsed[at].ok && parsed[at].rec.kind == Kind::End && at + 2 == chain.size() &&
                                    parsed[at + 1].ok && parsed[at + 1].rec.kind == Kind::Deleted;
        if (!last && !endThenDeleted)
            problems << QStringLiteral("之后的抽奖开始以后，它的记录链又被添加了 %1 条记录").arg(chain.size() - 1 - at);
        const QString label = QStringLiteral("抽奖 #%1（承诺 %2）").arg(e.run).arg(shortCommitment(e.commitment));
        for (const QString &c : anchors.commitments) {
            if (e.commitment.startsWith(c.toLower()) && !v.earlierCommitments.contains(c))
                v.earlierCommitments << c;
        }
        for (const StoredRecord &sr : chain) {
            const QString h = recordHash(sr.text);
            for (const QString &a : anchors.heads) {
                if (h.startsWith(a.toLower()) && !v.headsFound.contains(a))
                    v.headsFound << a;
            }
        }
        // A run thrown away after the hall's value was typed: its winners were known, so a later
        // run of the activity may be a second chance.
        if (!e.ended && e.valueTyped)
            problems << QStringLiteral("在输入公开随机数之后被放弃：本活动之后的抽奖可能是重来的机会");
        v.lines << QStringLiteral("    %1：%2%3")
                       .arg(label, endingText(e),
                            problems.isEmpty() ? QString()
                                               : QStringLiteral("，不符 — ") + problems.join(QStringLiteral("；")));
        for (const QString &p : problems)
            runProblems << label + QStringLiteral("：") + p;
        if (!e.anchored || !e.hasAfter) {
            v.lines << QStringLiteral("    更早的抽奖由旧版本抽出，没有链接，未核对");
            return;
        }
        link = e.after;
    }
}

} // namespace audit::verifying
