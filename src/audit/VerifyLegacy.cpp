// The check of a run drawn before anchoring.
#include "audit/VerifyParts.h"

#include "audit/Digest.h"
#include "audit/Pick.h"
#include "audit/Replay.h"
#include "entrants/AnsiLines.h"
#include "entrants/IndexPool.h"
#include "entrants/PresetList.h"
#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace audit::verifying
{

// Walks the old-format chain record by record, replays each old-format stop from the seed when
// both the seed and the list in force at that stop are at hand, then writes the report lines into
// v. On failure it sets v.status to Failed; otherwise it leaves the status as it was and adds the
// unanchored reservation.
void verifyLegacy(const RunEvidence &ev, const std::vector<ListInput> &lists, RunVerdict &v)
{
    // Findings about the run as a whole rather than one record; they are printed first and counted
    // in the final tally together with the failed non-stop records.
    QStringList runProblems;


    // The seed and the commitment.
    const bool seedKnown = !ev.seed.isEmpty();
    v.lines << QStringLiteral("  承诺 %1（现场公布的前16位：%2）").arg(ev.commitment, shortCommitment(ev.commitment));
    // The seed is held against the commitment only when it is known; an unfinished run with no
    // seed skips this check.
    if (seedKnown && commitmentOf(ev.seed) != ev.commitment)
        runProblems << QStringLiteral("种子与承诺不符：种子或承诺被更换过");
    if (!ev.ended) {
        v.lines << (seedKnown ? QStringLiteral("  抽奖尚未结束，种子尚未公开；按程序文件夹中保存的种子核对到最后一次抽取")
                              : QStringLiteral("  抽奖尚未结束，种子尚未公开：中奖者无法重算，只核对记录链和名单"));
    } else if (!seedKnown) {
        // An ended run must have its seed, since without it no stop can be replayed.
        runProblems << QStringLiteral("抽奖已结束，却缺少种子：中奖者无法重算");
    }

    // The lists given, by digest: a run whose list changed between showings drew its stops
    // from more than one.
    struct Given {
        QString digest;
        entrants::EntrantList entrants;
    };
    // Several lists may be given because the list can change between stops; each stop later picks
    // the one whose digest equals the digest recorded as in force.
    std::vector<Given> given;
    for (const ListInput &l : lists) {
        // An unreadable file is dropped here, so a stop that needed it reports its list as
        // missing.
        if (!l.readable)
            continue;
        Given g;
        g.digest = fileDigest(l.bytes);
        g.entrants.setContent(l.bytes);
        given.push_back(std::move(g));
    }
    const entrants::EntrantList none;
    // current points at the empty list whenever no given list matches; listMatches tests this
    // pointer against none, not the content.
    const entrants::EntrantList *current = &none;

    // Walk the chain.
    const std::vector<ParsedRecord> parsedAll = parseChain(ev.records);
    // Counts records in the newer format, which this check passes over; any count above zero
    // becomes a reservation at the end.
    int afterUpgrade = 0;
    std::vector<Entry> entries(ev.records.size());
    // Each record's prev must equal the recomputed hash of the record before it, starting from the
    // genesis hash for the first.
    QString expectedPrev = genesisHash();
    QString curDigest;
    qint64 curCount = 0;
    entrants::IndexPool drawn;
    // A line is appended only when take on the pool succeeds, so the pool and this list hold the
    // same lines.
    std::vector<qint64> drawnLines; // the same, as a list: cheap to replay at every stop
    // After each old-format stop this becomes its number plus one, so a gap is reported once.
    // Example: stops 1, 2, 4, 5 flag only stop 4.
    int expectedStop = 1;
    bool endSeen = false;
    // Maps a winner row id to the entry and winner index that recorded it; stops fill it in, and
    // voids and the database rows are checked against it.
    std::map<qint64, Covered> byDetail;
    // Set by the first parsed record; every later record must carry the same run number.
    int chainRun = -1;

    for (size_t i = 0; i < ev.records.size(); ++i) {
        const StoredRecord &sr = ev.records[i];
        Entry &e = entries[i];
        QString err = parsedAll[i].error;
        e.parsed = parsedAll[i].ok;
        if (e.parsed)
            e.rec = parsedAll[i].rec;
        const QString hash = recordHash(sr.text);
        if (sr.seq != int(i))
            e.problems << QStringLiteral("记录序号为 %1，应为 %2：记录被删除、插入或调换过").arg(sr.seq).arg(i);
        // An empty stored hash is not compared.
        if (!sr.hash.isEmpty() && sr.hash != hash)
            e.problems << QStringLiteral("记录内容与保存的哈希不符：记录被改动过");
        if (!e.parsed) {
            e.problems << err;
            // The link still advances past an unreadable record, so the next record is checked
            // against this record's hash and is not flagged as well.
            expectedPrev = hash;
            continue;
        }
        const Record &r = e.rec;
        if (r.prev != expectedPrev)
            e.problems << QStringLiteral("与前一条记录的链接不符：之前的记录被改动、删除、插入或调换过");
        expectedPrev = hash;
        // One number throughout: the run's number where it began (its row id there).
        if (chainRun < 0)
            chainRun = r.run;
        else if (r.run != chainRun)
            e.problems << QStringLiteral("这条记录属于抽奖 #%1").arg(r.run);
        // Only a parsed first record reaches this test; an unparsed one reports just its parse
        // error.
        if (i == 0 && r.kind != Kind::Start)
            e.problems << QStringLiteral("链的第一条不是起始记录：起始记录被删除或调换过");

        switch (r.kind) {
        case Kind::Start:
            if (i != 0)
                e.problems << QStringLiteral("起始记录不在链的开头");
            if (r.commitment != ev.commitment)
                e.problems << QStringLiteral("起始记录中的承诺 %1 与抽奖的承诺不符").arg(shortCommitment(r.commitment));
            curDigest = r.listDigest;
            curCount = r.listCount;
            // The count is clamped before sizing the pool. Example: a count of -5 gives 0, and
            // 2^40 gives 2^28.
            drawn.reset(qBound<qint64>(0, curCount, kMaxCount));
            drawnLines.clear();
            break;
        case Kind::List: {
            curDigest = r.listDigest;
            curCount = r.listCount;
            // A list change starts a fresh pool, and the lines the record says were already drawn
            // are taken again.
            drawn.reset(qBound<qint64>(0, curCount, kMaxCount));
            drawnLines.clear();
            for (qint64 d : r.drawn) {
                if (drawn.take(d))
                    drawnLines.push_back(d);
            }
            break;
        }
        case Kind::Stop: {
            // Newer-format stops are not checked, but their winners still go into byDetail and the
            // pool, so later voids, database rows and replays take them into account.
            if (!r.legacy) {
                ++afterUpgrade;
                for (const RecordWinner &w : r.winners) {
                    if (w.detail >= 0)
                        byDetail[w.detail] = {i, size_t(&w - r.winners.data())};
                    if (drawn.take(w.line))
                        drawnLines.push_back(w.line);
                }
                break;
            }
            if (endSeen)
                e.problems << QStringLiteral("抽奖结束之后又有抽取");
            if (r.stop != expectedStop)
                e.problems << QStringLiteral("抽取序号应为 %1：有抽取记录被删除、插入或调换过").arg(expectedStop);
            expectedStop = r.stop + 1;
            ++v.stops;

            current = &none;
            // If several given lists share the digest, the last one wins.
            for (const Given &g : given) {
                if (g.digest == curDigest)
                    current = &g.entrants;
            }
            const bool listMatches = current != &none;
            const entrants::EntrantList &entrants = *current;
            if (given.empty()) {
                e.problems << QStringLiteral("没有可读的名单，中奖者无法核对");
            } else if (!listMatches) {
                QStringList digests;
                for (const Given &g : given)
                    digests << g.digest.left(16);
                e.problems << QStringLiteral("名单与这次抽取时的名单不同（抽取时 %1，给出的名单 %2）")
                                  .arg(curDigest.left(16), digests.join(QStringLiteral("、")));
            }
            int presets = 0;
            for (size_t k = 0; k < r.winners.size(); ++k) {
                const RecordWinner &w = r.winners[k];
                presets += w.preset ? 1 : 0;
                if (w.detail >= 0)
                    byDetail[w.detail] = {i, k};
                if (w.line < 0 || w.line >= curCount) {
                    e.problems << QStringLiteral("第%1位中奖者的行号 %2 超出名单").arg(k + 1).arg(w.line + 1);
                    continue;
                }
                // The recorded count can exceed the file's lines, so the file is read only within
                // its own size.
                if (listMatches && w.line < entrants.size()) {
                    checkListed(e.problems, k, w, platform::fromAnsi(entrants.line(w.line).toByteArray()));
                }
            }
            // An empty result means the value was missing or was not valid 256-bit hex; the replay
            // below needs it.
            const QByteArray fresh = fromHex256(r.fresh);
            if (fresh.isEmpty())
                e.problems << QStringLiteral("现场随机值缺失或格式不对");
            if (seedKnown && listMatches && !fresh.isEmpty()) {
                entrants::IndexPool fill;
                fill.reset(curCount);
                // Unless repeats are allowed, lines already drawn are removed from the pool of
                // candidates, and lines in r.excluded are always removed.
                if (!r.repeatWins) {
                    for (qint64 d : drawnLines)
                        fill.take(d);
                }
                for (qint64 x : r.excluded)
                    fill.take(x);
                // The stream depends on the seed, the stop number, the fresh value and the
                // recorded list digest, so a change to any of them changes the winners.
                PickStream stream(ev.seed, r.stop, fresh, fromHex256(curDigest));
                const StopPick pick =
                    pickStop(stream, {r.screen, r.total, r.drawnInClass, r.classPresets}, fill, r.repeatWins ? nullptr : &drawn);
                // Compared position by position up to the longer side. Example: 3 recomputed
                // winners against 2 recorded ones reports the third as 应为…，记录为没有.
                const size_t n = std::max(pick.winners.size(), r.winners.size());
                for (size_t k = 0; k < n; ++k) {
                    const bool have = k < r.winners.size();
                    const bool want = k < pick.winners.size();
                    if (have && want && pick.winners[k].line == r.winners[k].line &&
                        pick.winners[k].preset == r.winners[k].preset)
                        continue;
                    const QString expected =
                        want ? describe(pick.winners[k].line,
                                        pick.winners[k].line < entrants.size()
                                            ? platform::fromAnsi(entrants.line(pick.winners[k].line).toByteArray())
                                            : QString(),
                                        pick.winners[k].preset)
                             : QStringLiteral("没有");
                    const QString recorded =
                        have ? describe(r.winners[k].line, r.winners[k].text, r.winners[k].preset) : QStringLiteral("没有");
                    e.problems << QStringLiteral("第%1位中奖者按种子重算应为%2，记录为%3").arg(k + 1).arg(expected, recorded);
                }
            } else if (!seedKnown) {
                e.notes << QStringLiteral("未重算（种子尚未公开）");
            }
            // Prepended so that the count leads the OK line.
            e.notes.prepend(QStringLiteral("中奖 %1 人（随机 %2 人，内定 %3 人）")
                                .arg(r.winners.size())
                                .arg(qsizetype(r.winners.size()) - presets)
                                .arg(presets));
            if (!r.excluded.empty())
                e.notes << QStringLiteral("内定名单中的 %1 人不参与随机抽取").arg(r.excluded.size());
            // Taken only after the replay, which must see the pool as it stood before this stop.
            for (const RecordWinner &w : r.winners) {
                if (drawn.take(w.line))
                    drawnLines.push_back(w.line);
            }
            break;
        }
        case Kind::Void: {
            const auto it = byDetail.find(r.detail);
            // The winner must come from an earlier stop.
            if (it == byDetail.end() || it->second.entry >= i) {
                e.problems << QStringLiteral("作废的中奖记录 #%1 不在之前的任何一次抽取中").arg(r.detail);
            } else if (it->second.voided) {
                // A winner can be voided only once.
                e.problems << QStringLiteral("中奖记录 #%1 已经作废过").arg(r.detail);
            } else {
                const RecordWinner &w = entries[it->second.entry].rec.winners[it->second.winner];
                if (w.line != r.line || w.text != r.text)
                    e.problems << QStringLiteral("作废的中奖者%1与抽取记录中的%2不符")
                                      .arg(quoted(r.text), quoted(w.text));
                // Marking the winner voided is what lets the row check below accept a missing or
                // voided database row for it.
                it->second.voided = true;
                e.notes << QStringLiteral("作废%1（%2），作废于 %3")
                               .arg(quoted(w.text), labelOf(entries[it->second.entry], int(it->second.entry)), r.time);
            }
            break;
        }
        // End and Deleted both close the run; a second one of either kind is a problem, and so is
        // any old-format stop after it.
        case Kind::End:
        case Kind::Deleted:
            if (endSeen)
                e.problems << QStringLiteral("重复的结束记录");
            endSeen = true;
            break;
        case Kind::Descriptor:
        case Kind::Public:
        case Kind::Aborted:
        case Kind::Broken:
            ++afterUpgrade;
            break;
        }
    }

    // The winner rows against the records that cover them.
    if (ev.haveRows) {
        const std::map<qint64, bool> rowSeen = checkRows(ev, byDetail, entries, runProblems);
        for (const auto &[detail, c] : byDetail) {
            // A winner that is not voided and has no database row was deleted from the database.
            if (!c.voided && !rowSeen.count(detail))
                entries[c.entry].problems << QStringLiteral("中奖记录 #%1 %2 已被删除")
                                                 .arg(detail)
                                                 .arg(quoted(entries[c.entry].rec.winners[c.winner].text));
        }
    }
    // Only checked when there are records at all.
    if (ev.ended && !endSeen && !ev.records.empty())
        runProblems << QStringLiteral("抽奖已结束，审计记录却没有结束记录：最后的记录被删除过");
    if (!ev.ended && endSeen)
        runProblems << QStringLiteral("审计记录已结束，抽奖记录却显示未结束");

    // The report: the run's own findings, then one line per stop (other records only when
    // something is wrong with them, or a winner was voided).
    for (const QString &p : runProblems)
        v.lines << QStringLiteral("  不符：") + p;
    int failedOther = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        const bool isStop = e.parsed && e.rec.kind == Kind::Stop;
        const bool isVoid = e.parsed && e.rec.kind == Kind::Void;
        // Records with problems are always listed. A clean record is listed only when it is a stop
        // or a void.
        if (!e.problems.isEmpty()) {
            v.lines << QStringLiteral("  %1：不符 — %2").arg(labelOf(e, int(i)), e.problems.join(QStringLiteral("；")));
            if (isStop)
                ++v.failedStops;
            else
                ++failedOther;
        } else if (isStop || isVoid) {
            v.lines << QStringLiteral("  %1：OK，%2").arg(labelOf(e, int(i)), e.notes.join(QStringLiteral("，")));
        }
    }
    if (afterUpgrade > 0)
        v.reservations << QStringLiteral("旧格式的抽奖在升级后继续抽取：升级后的 %1 条记录未按新格式核对").arg(afterUpgrade);
    const bool ok = runProblems.isEmpty() && v.failedStops == 0 && failedOther == 0;
    if (!ok)
        v.status = RunVerdict::Status::Failed;
    else
        v.reservations << QStringLiteral("旧格式的抽奖（未锚定：没有在承诺之后封存的现场公开随机数）");
    // The second count adds the run-wide problems to the failed non-stop records; failed stops are
    // counted separately.
    v.lines << (ok ? QStringLiteral("  结果：记录一致（%1 次抽取），但未锚定").arg(v.stops)
                   : QStringLiteral("  结果：不通过（%1 次抽取中 %2 次不符，另有 %3 处不符）")
                         .arg(v.stops)
                         .arg(v.failedStops)
                         .arg(runProblems.size() + failedOther));
}

// A file given, read as the program reads lists: its content, its digest, and whether its
// bytes are the content exactly (else it was saved in another encoding or with other line ends).

} // namespace audit::verifying
