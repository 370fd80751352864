// The check of an anchored run: its chain replayed from the descriptor against the lists given.
#include "audit/VerifyParts.h"

#include "audit/Digest.h"
#include "audit/History.h"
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

namespace
{

// One given file read as an entrant list: digest is the content digest the list computes, which is
// what descriptors name, and lines holds every line's bytes, later handed to the replay as the
// preset lines when the file serves as a preset file.
struct Given {
    QString name;
    QString digest;
    std::unique_ptr<entrants::EntrantList> entrants;
    std::vector<QByteArray> lines;
};

// Files that could not be read are dropped here, so they simply match no digest and the descriptor
// that names them reports the list as not given. Input order is kept.
std::vector<Given> readGiven(const std::vector<ListInput> &files)
{
    std::vector<Given> out;
    for (const ListInput &l : files) {
        if (!l.readable)
            continue;
        Given g;
        g.name = l.name;
        g.entrants = std::make_unique<entrants::EntrantList>();
        g.entrants->setContent(l.bytes);
        g.digest = g.entrants->digest();
        // Matched by content: the encoding and the line ends a file was saved with do not matter.
        for (qsizetype i = 0; i < g.entrants->size(); ++i)
            g.lines.push_back(g.entrants->line(i).toByteArray());
        out.push_back(std::move(g));
    }
    return out;
}

// Linear search returning the first file with that digest; two files with the same digest have the
// same content, so either serves. The pointer points into a vector that is not changed after
// readGiven, so it stays valid for the whole check.
const Given *byDigest(const std::vector<Given> &given, const QString &digest)
{
    for (const Given &g : given) {
        if (g.digest == digest)
            return &g;
    }
    return nullptr;
}

} // namespace

// Appends to v rather than resetting it. Reads entries[0] and ev.records[0] before any size check,
// so it expects a chain of at least one record; parseChain's result is indexed in step with
// ev.records.
void verifyAnchored(const RunEvidence &ev, const std::vector<ListInput> &listFiles,
                    const std::vector<ListInput> &presetFiles, const Anchors &anchors, RunVerdict &v)
{
    const std::vector<ParsedRecord> parsed = parseChain(ev.records);
    const std::vector<Given> lists = readGiven(listFiles);
    const std::vector<Given> presets = readGiven(presetFiles);
    QStringList runProblems;
    // One entry per stored record; problems and notes collected here are printed record by record
    // only after the whole chain has been walked.
    std::vector<Entry> entries(ev.records.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].parsed = parsed[i].ok;
        entries[i].rec = parsed[i].rec;
    }

    // The first record is the reference for the chain's run number, its seed hash and its link to
    // earlier runs; later descriptors must agree with it.
    const Record &first = entries[0].rec;
    // The commitment is recomputed from the first record's stored text, not taken from any stored
    // hash, so any change to the descriptor changes the commitment and no longer matches a
    // photograph.
    const QString commitment = recordHash(ev.records[0].text);
    v.commitment = commitment;
    v.lines << QStringLiteral("  承诺 %1（现场显示的前16位：%2）").arg(commitment, shortCommitment(commitment));
    // Compared only when the run's row exists; an export or a run whose row is gone has no stored
    // commitment to compare.
    if (ev.rowPresent && ev.commitment != commitment)
        runProblems << QStringLiteral("数据库中的承诺 %1 与第一条描述记录的哈希不符：承诺或描述被更换过")
                           .arg(ev.commitment.isEmpty() ? QStringLiteral("（空）") : shortCommitment(ev.commitment));
    // Typed prefixes are lowercased before comparing, so uppercase hex from a photograph still
    // matches. Each matching prefix adds its own line.
    for (const QString &c : anchors.commitments) {
        if (commitment.startsWith(c.toLower())) {
            v.matchesCommitment = true;
            v.lines << QStringLiteral("  承诺与现场拍下的 %1 相符").arg(c);
        }
    }

    checkHistory(ev, first, anchors, v, runProblems);

    // Damage the run went on after: excused only where a later record of the chain says exactly
    // what was found; every other break fails, and what the records say is checked all the same.
    std::vector<ChainDamage> excused;
    // Only damage that a later Broken record describes exactly is excused; any other break found
    // in the stored chain stays a problem at the record where it shows.
    for (const ChainDamage &d : damageIn(ev.records, parsed)) {
        if (declared(d, parsed))
            excused.push_back(d);
    }
    // Matches on both record index and kind of damage. For example, excused damage {at 5, "hash"}
    // excuses only the hash mismatch of record 5, not a link mismatch there.
    const auto isExcused = [&](size_t i, const char *what) {
        return std::any_of(excused.begin(), excused.end(),
                           [&](const ChainDamage &d) { return d.at == qint64(i) && d.what == QLatin1String(what); });
    };
    QStringList breaks;

    // The seed: revealed by the record that ends or deletes the run, or (a run still going on, in
    // the database) as its row keeps it.
    QByteArray seed;
    bool seedRevealed = false;
    // The first End or Deleted record supplies the seed; the loop stops there, so a second closing
    // record's seed is not used (the duplicate is reported in the main loop).
    for (const Entry &e : entries) {
        if (e.parsed && (e.rec.kind == Kind::End || e.rec.kind == Kind::Deleted)) {
            seed = fromHex256(e.rec.seed);
            seedRevealed = true;
            // An empty result from fromHex256 is taken as a malformed seed. Since seedRevealed is
            // already true, there is no fallback to the row's seed, and winners are not
            // recomputed.
            if (seed.isEmpty())
                runProblems << QStringLiteral("结束或删除记录中的种子格式不对");
            break;
        }
    }
    // Only a run with no closing record falls back to the seed its row keeps.
    if (!seedRevealed)
        seed = ev.seed;
    const QString seedHash = first.seedHash;
    // The seed must hash to the first descriptor's seed hash; a mismatching seed is cleared so no
    // winner is recomputed from it, while every other check still runs.
    if (!seed.isEmpty() && commitmentOf(seed) != seedHash) {
        runProblems << QStringLiteral("种子与描述记录中的种子哈希不符：种子被更换过");
        seed.clear();
    }
    if (!seedRevealed)
        v.lines << (seed.isEmpty() ? QStringLiteral("  抽奖尚未结束，种子尚未公开：中奖者无法重算，只核对记录链和名单")
                                   : QStringLiteral("  抽奖尚未结束，种子尚未公开；按程序文件夹中保存的种子核对"));

    // State carried across the walk: the replay rebuilds drawn lines, class counts and presets in
    // play from the records seen so far; rules tracks each class's admission rule.
    Replay replay;
    RuleCheck rules(ev.haveRows);
    // The list of the current descriptor; null when that list, or a preset file it names, is not
    // at hand, which turns off winner checks for the stops under it.
    const Given *list = nullptr;
    int expectedStop = 1;
    bool sealed = false, endSeen = false, deletedSeen = false, hidden = false;
    QString deletedReason;
    int voids = 0, aborted = 0, presetTotal = 0, retriedOther = 0;
    // A choice after a public value (a void, a later descriptor) is followed by a new value
    // before the next stop; a stop drawn without one is named.
    bool choicePending = false;
    QStringList drawnAfterChoice;
    // An aborted stop is drawn again under its own number; with nothing changed in between the
    // pick is the same, and so are the winners.
    int retryOf = 0;
    std::vector<qint64> retryLines;
    QStringList presetStops;
    // Index of the latest record whose hash a photographed head begins; -1 when none matched.
    int headAt = -1; // the latest record whose hash a photographed head begins
    // Winner detail id to (record index, winner index); voids look winners up here and the row
    // check compares rows against it. A later winner with the same id replaces the earlier entry.
    std::map<qint64, Covered> byDetail;
    // The first record must link to the genesis hash.
    QString expectedPrev = genesisHash();

    for (size_t i = 0; i < entries.size(); ++i) {
        const StoredRecord &sr = ev.records[i];
        Entry &e = entries[i];
        const Record &r = e.rec;
        const QString hash = recordHash(sr.text);
        // Scanning every record leaves headAt at the last match, which decides how much of the
        // tail is covered by a photograph.
        for (const QString &h : anchors.heads) {
            if (hash.startsWith(h.toLower())) {
                headAt = int(i);
                if (!v.headsFound.contains(h))
                    v.headsFound << h;
            }
        }
        // Numbers follow on; across a break the chain itself says what is missing.
        const bool linkExcused = isExcused(i, "link") || isExcused(i, "unreadable");
        // Sequence numbers run 0, 1, 2, ... Across an excused link or unreadable damage only an
        // increase is required: after seq 3, seq 7 passes there but seq 3 does not.
        if (sr.seq != (i == 0 ? 0 : ev.records[i - 1].seq + 1) && !(linkExcused && sr.seq > ev.records[i - 1].seq))
            e.problems << QStringLiteral("记录序号为 %1，应为 %2：记录被删除、插入或调换过").arg(sr.seq).arg(i);
        // An empty stored hash is not compared.
        if (!sr.hash.isEmpty() && sr.hash != hash && !isExcused(i, "hash"))
            e.problems << QStringLiteral("记录内容与保存的哈希不符：记录被改动过");
        // An unreadable record cannot be checked further, but expectedPrev still moves to its hash
        // so the next record's link is checked against what is actually stored.
        if (!e.parsed) {
            e.notes << QStringLiteral("无法读取，程序记下损坏后继续");
            expectedPrev = hash;
            continue;
        }
        if (r.prev != expectedPrev && !isExcused(i, "link"))
            e.problems << QStringLiteral("与前一条记录的链接不符：之前的记录被改动、删除、插入或调换过");
        expectedPrev = hash;
        // The chain's number is its first record's, the run's row id where it began: a run moved
        // to another database keeps it. The run's row is bound to the chain by the commitment.
        if (r.run != first.run)
            e.problems << QStringLiteral("这条记录属于抽奖 #%1").arg(r.run);
        if (i == 0 && r.kind != Kind::Descriptor)
            e.problems << QStringLiteral("链的第一条不是描述记录");
        // After End or Deleted only a Deleted record may follow, as when an ended run is deleted
        // later.
        if ((endSeen || deletedSeen) && r.kind != Kind::Deleted)
            e.problems << QStringLiteral("抽奖结束或删除之后又有记录");

        switch (r.kind) {
        case Kind::Descriptor: {
            if (r.seedHash != seedHash)
                e.problems << QStringLiteral("种子哈希与第一条描述记录不同：种子被更换过");
            if (r.hasAfter != first.hasAfter || r.after != first.after)
                e.problems << QStringLiteral("指向本活动之前记录的链接与第一条描述记录不同");
            if (!r.shown)
                hidden = true;
            // Each descriptor switches the list in use; stops that follow are checked against this
            // one.
            list = byDigest(lists, r.listDigest);
            if (!list) {
                e.problems << QStringLiteral("没有给出这份名单（内容摘要 %1…）").arg(r.listDigest.left(16));
            } else {
                if (r.listCount != list->entrants->size())
                    e.problems << QStringLiteral("记录的名单行数 %1 与名单的 %2 行不符").arg(r.listCount).arg(list->entrants->size());
            }
            // The rule check gets null when the list is missing.
            rules.descriptor(r, list ? list->entrants.get() : nullptr, ev.ruleFiles, sealed, e, v);
            const Given *preset = nullptr;
            if (!r.presetDigest.isEmpty()) {
                preset = byDigest(presets, r.presetDigest);
                if (!preset)
                    e.problems << QStringLiteral("没有给出抽取时的内定名单文件（内容摘要 %1…）").arg(r.presetDigest.left(16));
            }
            for (size_t k = 0; k < r.classes.size(); ++k) {
                if (r.classes[k].pos != int(k) || r.classes[k].total < 0)
                    e.problems << QStringLiteral("奖项表的第%1项不对").arg(k + 1);
            }
            // The first descriptor's drawn set predates auditing and cannot be replayed, so it
            // becomes a reservation; a later descriptor's set must equal the one the replay
            // rebuilds for that list digest.
            if (i == 0) {
                if (!r.drawn.empty())
                    v.reservations << QStringLiteral("抽奖开始于审计之前：之前抽出的 %1 人未经核对").arg(r.drawn.size());
            } else if (list) {
                const std::vector<qint64> want = replay.drawnFor(r.listDigest, *list->entrants);
                if (want != r.drawn)
                    e.problems << QStringLiteral("记录的已抽出集合 %1 与按记录链重算的 %2 不符").arg(numbers(r.drawn), numbers(want));
            }
            // Drawn entries are 0-based line indexes; messages show them 1-based.
            for (qint64 d : r.drawn) {
                if (d < 0 || d >= r.listCount)
                    e.problems << QStringLiteral("已抽出集合中的行号 %1 超出名单").arg(d + 1);
            }
            // A descriptor after sealing is a choice, so a new public value is expected before the
            // next stop.
            if (sealed && i > 0)
                choicePending = true;
            Replay::Inputs in;
            // The replay gets the list only when the list and any preset file named are both at
            // hand; otherwise list is cleared so later stops report they cannot be checked.
            if (list && (r.presetDigest.isEmpty() || preset)) {
                in.list = list->entrants.get();
                if (preset)
                    in.presetLines = preset->lines;
            }
            if (!in.list)
                list = nullptr;
            replay.descriptor(r, in);
            break;
        }
        case Kind::Public:
            // A later value only after a choice; the first before any stop.
            if (sealed && !choicePending)
                e.problems << QStringLiteral("公开随机数封存了不止一次，之前却没有作废或变更");
            if (!sealed && expectedStop > 1)
                e.problems << QStringLiteral("公开随机数在抽取之后才封存");
            // An empty first value is allowed and only noted; it leads to the reservation about no
            // public value. A later value must not be empty.
            if (!isPublicValue(r.value))
                e.problems << QStringLiteral("公开随机数不是最多64位的数字");
            if (sealed && r.value.isEmpty())
                e.problems << QStringLiteral("新的公开随机数是空的");
            e.notes << (r.value.isEmpty() ? QStringLiteral("没有输入公开随机数")
                        : sealed         ? QStringLiteral("新的公开随机数 ") + r.value
                                         : QStringLiteral("公开随机数 ") + r.value);
            sealed = true;
            choicePending = false;
            replay.publicValue(r);
            break;
        case Kind::Stop:
        // Stop and Aborted records share these checks; an aborted draw has no winner rows, only
        // the lines it showed.
        case Kind::Aborted: {
            const bool isStop = r.kind == Kind::Stop;
            ++v.stops;
            if (!sealed)
                e.problems << QStringLiteral("公开随机数封存之前就抽取");
            // A stop may repeat the number of the aborted stop just before it. For example, after
            // stops 1 and 2 and aborted 3, expectedStop is 4, yet a stop numbered 3 is accepted as
            // the retry.
            const bool retry = retryOf > 0 && r.stop == retryOf;
            if (r.stop != expectedStop && !retry)
                e.problems << QStringLiteral("抽取序号应为 %1：有抽取记录被删除、插入或调换过").arg(expectedStop);
            // std::max keeps a retry from lowering the next expected number.
            expectedStop = std::max(expectedStop, r.stop + 1);
            const Record *d = replay.current();
            const ClassEntry *cls = nullptr;
            if (d) {
                for (const ClassEntry &c : d->classes) {
                    if (c.pos == r.classId)
                        cls = &c;
                }
            }
            if (!cls) {
                e.problems << QStringLiteral("奖项 %1 不在描述记录的奖项表中").arg(r.classId);
            } else if (isStop && cls->name != r.className) {
                e.problems << QStringLiteral("奖项名称%1与描述记录中的%2不符").arg(quoted(r.className), quoted(cls->name));
            }
            if (!list)
                e.problems << QStringLiteral("抽取时的名单或内定名单不在手边，中奖者无法核对");
            // Without a class or current descriptor nothing further can be replayed, and the
            // replay state is not advanced for this record.
            if (!cls || !d)
                break;
            const bool ruleKnown = rules.known(cls->pos);
            if (list && !ruleKnown)
                e.problems << QStringLiteral("本奖项的抽奖范围无法重算，中奖者无法核对");
            // Without the list, the descriptor's line count still bounds winner lines.
            const qint64 count = list ? list->entrants->size() : d->listCount;
            const int total = cls->total;
            const int before = replay.counted(cls->pos);
            // The screen size is at least 1 and at most what the class still lacks. For example,
            // screen 5, total 10, 8 drawn gives min(5, 2) = 2. A full class gives 0 or less, which
            // is reported just below.
            const int screen = std::min(std::max(1, cls->screen), total - before);
            const ClassPresets inPlay = replay.classPresets(cls->name);
            // Entrants named in preset files take no part in the random draw; this is their count.
            const qint64 excluded = qint64(replay.named().size());
            if (before >= total)
                e.problems << QStringLiteral("奖项%1已抽满（%2 人），不应再抽").arg(quoted(cls->name)).arg(total);
            if (isStop) {
                if (r.total != total)
                    e.problems << QStringLiteral("记录的总人数 %1 与描述记录的 %2 不符").arg(r.total).arg(total);
                if (r.drawnInClass != before)
                    e.problems << QStringLiteral("记录的已抽出数 %1 与按记录链重算的 %2 不符").arg(r.drawnInClass).arg(before);
                if (r.screen != screen)
                    e.problems << QStringLiteral("记录的本屏人数 %1 应为 %2").arg(r.screen).arg(screen);
                if (list && r.classPresets != inPlay.entrants)
                    e.problems << QStringLiteral("记录的本奖项内定 %1 与按内定名单重算的 %2 不符")
                                      .arg(numbers(r.classPresets), numbers(inPlay.entrants));
                if (list && r.excludedCount != excluded)
                    e.problems << QStringLiteral("记录的不参与随机抽取人数 %1 与按内定名单重算的 %2 不符").arg(r.excludedCount).arg(excluded);
                // A non-positive screen allows no winners.
                if (qint64(r.winners.size()) > std::max(0, screen))
                    e.problems << QStringLiteral("中奖 %1 人，超过本屏的 %2 人").arg(r.winners.size()).arg(screen);
            }
            std::vector<qint64> lines;
            if (isStop) {
                for (size_t k = 0; k < r.winners.size(); ++k) {
                    const RecordWinner &w = r.winners[k];
                    lines.push_back(w.line);
                    if (w.detail >= 0)
                        byDetail[w.detail] = {i, k};
                    // Line indexes are 0-based, checked against the list size; a line in range is
                    // also compared with the list's text.
                    if (w.line < 0 || w.line >= count) {
                        e.problems << QStringLiteral("第%1位中奖者的行号 %2 超出名单").arg(k + 1).arg(w.line + 1);
                    } else if (list) {
                        checkListed(e.problems, k, w,
                                    platform::fromAnsi(list->entrants->line(w.line).toByteArray()));
                    }
                }
            } else {
                lines = r.abortedLines;
            }
            // Only the first stop after an unanswered choice is named, since choicePending is
            // cleared here.
            if (isStop && choicePending) {
                drawnAfterChoice << QStringLiteral("第%1次").arg(r.stop);
                e.notes << QStringLiteral("在作废或变更之后没有新的公开随机数就抽取");
                choicePending = false;
            }
            // Retry lines are compared in order; the same picks in another order count as
            // different winners.
            if (retry) {
                if (lines == retryLines) {
                    e.notes << QStringLiteral("重抽第%1次未能保存的抽取，中奖者与当时相同").arg(r.stop);
                } else {
                    ++retriedOther;
                    e.notes << QStringLiteral("重抽第%1次未能保存的抽取，中奖者与当时不同").arg(r.stop);
                }
            } else if (retryOf > 0) {
                ++aborted; // the aborted stop was never drawn again
            }
            // An aborted record becomes the pending one, with its lines; a stop clears it.
            retryOf = isStop ? 0 : r.stop;
            retryLines = isStop ? std::vector<qint64>() : lines;
            // Recomputed only with a valid seed, the list, a known class rule and a non-negative
            // screen.
            if (!seed.isEmpty() && list && ruleKnown && screen >= 0) {
                // The pool the draw filled from: all list lines, minus earlier winners unless
                // repeat wins are allowed, minus preset-named entrants, minus entrants outside the
                // class rule. The x < count bound keeps drawn lines beyond this list out.
                entrants::IndexPool fill;
                fill.reset(count);
                if (!d->repeatWins) {
                    for (qint64 x = 0; x < replay.drawn().size() && x < count; ++x) {
                        if (replay.drawn().isTaken(x))
                            fill.take(x);
                    }
                }
                for (qint64 x : replay.named())
                    fill.take(x);
                // A class with a rule fills only from the entrants it admits, as the draw does.
                if (const entrants::Eligibility *admitted = rules.admitted(cls->pos))
                    entrants::takeOutside(fill, *admitted);
                // The stream depends only on seed, public value, list digest and stop number, so a
                // retry with nothing changed in between yields the same pick.
                PickStream stream = PickStream::anchored(seed, replay.publicValueText().toLatin1(),
                                                         fromHex256(d->listDigest), r.stop);
                const entrants::IndexPool &drawn = replay.drawn();
                const StopPick pick =
                    pickStop(stream, {screen, total, before, inPlay.entrants}, fill, d->repeatWins ? nullptr : &drawn);
                // Compared position by position up to the longer side, the missing side shown as
                // none: 3 recomputed against 2 recorded reports position 3.
                const size_t n = std::max(pick.winners.size(), lines.size());
                for (size_t k = 0; k < n; ++k) {
                    const bool have = k < lines.size();
                    const bool want = k < pick.winners.size();
                    // Aborted records keep no preset flags, so only their lines are compared.
                    if (have && want && pick.winners[k].line == lines[k] &&
                        (!isStop || pick.winners[k].preset == r.winners[k].preset))
                        continue;
                    const auto textAt = [&](qint64 line) {
                        return line >= 0 && line < count ? platform::fromAnsi(list->entrants->line(line).toByteArray())
                                                         : QString();
                    };
                    const QString expected =
                        want ? describe(pick.winners[k].line, textAt(pick.winners[k].line), pick.winners[k].preset)
                             : QStringLiteral("没有");
                    const QString recorded =
                        have ? describe(lines[k], isStop ? r.winners[k].text : textAt(lines[k]),
                                        isStop && r.winners[k].preset)
                             : QStringLiteral("没有");
                    e.problems << QStringLiteral("第%1位中奖者按种子和公开随机数重算应为%2，记录为%3").arg(k + 1).arg(expected, recorded);
                }
                // presetsTaken holds size_t values; they are converted to compare with the stop's
                // recorded list.
                std::vector<qint64> taken;
                for (size_t p : pick.presetsTaken)
                    taken.push_back(qint64(p));
                if (isStop && taken != r.taken)
                    e.problems << QStringLiteral("记录的用去的内定 %1 与重算的 %2 不符").arg(numbers(r.taken), numbers(taken));
            } else if (seed.isEmpty()) {
                e.notes << QStringLiteral("未重算（种子尚未公开）");
            }
            // Replay and rule state advance only after all checks, so the checks above see the
            // state before this stop.
            if (isStop) {
                int presetsHere = 0;
                for (const RecordWinner &w : r.winners)
                    presetsHere += w.preset ? 1 : 0;
                // Prepended so the winner count leads this stop's notes.
                e.notes.prepend(QStringLiteral("中奖 %1 人（随机 %2 人，内定 %3 人）")
                                    .arg(r.winners.size())
                                    .arg(qsizetype(r.winners.size()) - presetsHere)
                                    .arg(presetsHere));
                if (excluded > 0)
                    e.notes << QStringLiteral("内定名单中的 %1 人不参与随机抽取").arg(excluded);
                if (presetsHere > 0) {
                    presetTotal += presetsHere;
                    presetStops << QStringLiteral("第%1次 %2 人").arg(r.stop).arg(presetsHere);
                }
                rules.stop(r, e);
                replay.stop(r, inPlay);
            } else {
                e.notes << QStringLiteral("这次抽取未能保存（%1），抽出的 %2 人不算中奖").arg(r.reason).arg(lines.size());
                replay.aborted(r);
            }
            break;
        }
        case Kind::Void: {
            int cls = -1;
            qint64 line = -1;
            QString text;
            const auto it = byDetail.find(r.detail);
            // A void needs both the replay and byDetail to know the winner; voided returns false
            // for a winner already voided.
            if (!replay.winnerOf(r.detail, &cls, &line, &text) || it == byDetail.end()) {
                e.problems << QStringLiteral("作废的中奖记录 #%1 不在之前的任何一次抽取中").arg(r.detail);
            } else if (!replay.voided(r)) {
                e.problems << QStringLiteral("中奖记录 #%1 已经作废过").arg(r.detail);
            } else {
                if (line != r.line || text != r.text)
                    e.problems << QStringLiteral("作废的中奖者%1与抽取记录中的%2不符").arg(quoted(r.text), quoted(text));
                it->second.voided = true;
                ++voids;
                // A void counts as a choice only once a public value is sealed.
                choicePending = choicePending || sealed;
                e.notes << QStringLiteral("作废%1（%2），作废于 %3")
                               .arg(quoted(text), labelOf(entries[it->second.entry], int(it->second.entry)), r.time);
            }
            break;
        }
        // Closing records only mark the run; their seed was read before the walk.
        case Kind::End:
            if (endSeen)
                e.problems << QStringLiteral("重复的结束记录");
            endSeen = true;
            break;
        case Kind::Deleted:
            if (deletedSeen)
                e.problems << QStringLiteral("重复的删除记录");
            deletedSeen = true;
            deletedReason = r.reason;
            break;
        case Kind::Broken: {
            const ChainDamage d{r.at, r.what, r.expected, r.found};
            // The damage a Broken record names must lie at an earlier record.
            if (r.at < 0 || r.at >= qint64(i))
                e.problems << QStringLiteral("损坏记录指向的第%1条记录不在它之前").arg(r.at + 1);
            // When the stored chain no longer shows the damage, the report adds that it cannot be
            // seen here.
            const bool seen = std::find(excused.begin(), excused.end(), d) != excused.end();
            const QString what = r.what == QLatin1String("unreadable") ? QStringLiteral("记录无法读取")
                                 : r.what == QLatin1String("hash") ? QStringLiteral("记录与保存的哈希不符")
                                                                   : QStringLiteral("与前一条记录的链接不符");
            breaks << QStringLiteral("第%1条记录%2（应为 %3，实为 %4）%5")
                          .arg(r.at + 1)
                          .arg(what, r.expected.isEmpty() ? QStringLiteral("无") : r.expected.left(16),
                               r.found.isEmpty() ? QStringLiteral("无") : r.found.left(16),
                               seen ? QString() : QStringLiteral("，这里看不出"));
            e.notes << QStringLiteral("程序发现记录链损坏后记下并继续：") + breaks.back();
            break;
        }
        // Start and List records carry nothing checked here.
        case Kind::Start:
        case Kind::List:
            break;
        }
    }

    // An aborted stop at the very end was never drawn again either.
    if (retryOf > 0)
        ++aborted;

    // The winner rows against the records that cover them.
    if (ev.haveRows) {
        // checkRows reports which detail ids still have a row; any unvoided winner of the chain
        // without one was deleted, unless the whole run was.
        const std::map<qint64, bool> rowSeen = checkRows(ev, byDetail, entries, runProblems);
        // A deleted run's rows are gone with it; its chain says who won.
        if (!deletedSeen) {
            for (const auto &[detail, c] : byDetail) {
                if (!c.voided && !rowSeen.count(detail))
                    entries[c.entry].problems << QStringLiteral("中奖记录 #%1 %2 已被删除")
                                                     .arg(detail)
                                                     .arg(quoted(entries[c.entry].rec.winners[c.winner].text));
            }
        }
        // These compare the run's row with the chain's closing records; they need winner rows from
        // the database.
        if (!ev.rowPresent && !deletedSeen)
            runProblems << QStringLiteral("抽奖记录已被删除，审计记录中却没有删除记录");
        if (ev.rowPresent && ev.ended && !endSeen)
            runProblems << QStringLiteral("抽奖已结束，审计记录却没有结束记录：最后的记录被删除过");
        if (ev.rowPresent && !ev.ended && endSeen)
            runProblems << QStringLiteral("审计记录已结束，抽奖记录却显示未结束");
    }
    for (const QString &h : v.headsFound)
        v.lines << QStringLiteral("  现场拍下的记录 %1 在记录链中").arg(h);

    // Reservations: what passed, but limits what the run proves. Without the photographs, the
    // whole chain could have been made up afterwards, or its end cut off.
    const int last = int(entries.size()) - 1;
    // Both a photographed commitment and a photographed head are needed. With records 0 to 9 and
    // the head at record 6, 3 records remain unchecked against a photograph.
    if (!v.matchesCommitment || headAt < 0)
        v.reservations << QStringLiteral("未对照现场照片核对：需要现场拍下的承诺（--commitment）和最终记录（--head）");
    else if (headAt < last)
        v.reservations << QStringLiteral("现场拍下的记录不是最后一条：之后的 %1 条记录未对照照片核对").arg(last - headAt);
    if (!sealed || replay.publicValueText().isEmpty())
        v.reservations << QStringLiteral("没有现场公开随机数：中奖者只由程序的种子决定");
    if (presetTotal > 0)
        v.reservations << QStringLiteral("内定中奖者 %1 人（%2），由组织者指定，不是随机抽出").arg(presetTotal).arg(presetStops.join(QStringLiteral("，")));
    if (voids > 0)
        v.reservations << QStringLiteral("作废的中奖者 %1 人").arg(voids);
    if (aborted > 0)
        v.reservations << QStringLiteral("未能保存又没有以同一序号重抽的抽取 %1 次").arg(aborted);
    if (retriedOther > 0)
        v.reservations << QStringLiteral("重抽未能保存的抽取时中奖者与当时不同 %1 次").arg(retriedOther);
    if (!endSeen && !deletedSeen)
        v.reservations << QStringLiteral("抽奖尚未结束");
    if (hidden)
        v.reservations << QStringLiteral("抽奖时现场没有显示承诺（HideCommitment=1）");
    // Any reason other than viewer or clear is reported as closing with no one drawn.
    if (deletedSeen)
        v.reservations << QStringLiteral("抽奖已被删除或清除（%1）").arg(deletedReason == QLatin1String("viewer") ? QStringLiteral("在查看抽奖结果中删除")
                                                               : deletedReason == QLatin1String("clear")  ? QStringLiteral("在主窗口清除当前抽奖")
                                                                                                          : QStringLiteral("未抽出任何人就关闭"));
    if (!breaks.isEmpty())
        v.reservations << QStringLiteral("记录链曾经损坏，程序记下后继续抽取：%1；损坏之处之前的记录按原样核对")
                              .arg(breaks.join(QStringLiteral("；")));
    rules.reservations(v.reservations);
    if (!drawnAfterChoice.isEmpty())
        v.reservations << QStringLiteral("在作废或变更之后没有新的公开随机数就抽取：%1").arg(drawnAfterChoice.join(QStringLiteral("、")));

    // The report runs: run problems, then record lines, then reservations, then the result.
    for (const QString &p : runProblems)
        v.lines << QStringLiteral("  不符：") + p;
    int failedOther = 0;
    // Records with no problems are listed only if they are draws, voids, public values or carry
    // notes.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        const bool isStop = e.rec.kind == Kind::Stop || e.rec.kind == Kind::Aborted;
        if (!e.problems.isEmpty()) {
            v.lines << QStringLiteral("  %1：不符 — %2").arg(labelOf(e, int(i)), e.problems.join(QStringLiteral("；")));
            if (isStop)
                ++v.failedStops;
            else
                ++failedOther;
        } else if (isStop || e.rec.kind == Kind::Void || e.rec.kind == Kind::Public || !e.notes.isEmpty()) {
            v.lines << QStringLiteral("  %1：OK%2").arg(labelOf(e, int(i)),
                                                      e.notes.isEmpty() ? QString() : "，" + e.notes.join(QStringLiteral("，")));
        }
    }
    // Failed on any problem; Reserved when consistent with reservations; otherwise status is left
    // as it came in.
    const bool ok = runProblems.isEmpty() && v.failedStops == 0 && failedOther == 0;
    if (!ok)
        v.status = RunVerdict::Status::Failed;
    else if (!v.reservations.isEmpty())
        v.status = RunVerdict::Status::Reserved;
    for (const QString &r : v.reservations)
        v.lines << QStringLiteral("  保留：") + r;
    // The other count adds run problems to failed records that are not draws.
    v.lines << (ok ? (v.reservations.isEmpty() ? QStringLiteral("  结果：通过（%1 次抽取）").arg(v.stops)
                                               : QStringLiteral("  结果：记录一致，有保留（%1 次抽取）").arg(v.stops))
                   : QStringLiteral("  结果：不通过（%1 次抽取中 %2 次不符，另有 %3 处不符）")
                         .arg(v.stops)
                         .arg(v.failedStops)
                         .arg(runProblems.size() + failedOther));
}


} // namespace audit::verifying
