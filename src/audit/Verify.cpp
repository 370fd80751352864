/*
 * Checks audit chains against the entrant list, preset and rule files, and against any
 * photographed commitments or record hashes, either for runs in the database or for one exported
 * run. verifyRun() gives one run's verdict: it refuses unreadable records unless a later record
 * declares them, then hands chains that begin with Start to verifyLegacy() and the rest to
 * verifyAnchored(). verifyDatabase() and verifyExport() gather each run's evidence and files, add
 * each verdict to a Tally, check that every photographed commitment and head was found, and write
 * a summary whose outcome ranks failure above read errors above reservations.
 */
#include "audit/Verify.h"

#include "audit/VerifyParts.h"

#include "audit/ClassRule.h"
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

namespace audit
{

using namespace verifying;

ListInput readListFile(const QString &path)
{
    ListInput in;
    in.name = path;
    QFile f(path);
    // Bytes stay empty and readable keeps its default when the path is empty, is not a regular
    // file, is over kMaxFileBytes or cannot be opened; otherwise readable follows the read's error
    // state.
    if (!path.isEmpty() && QFileInfo(path).isFile() && QFileInfo(path).size() <= entrants::EntrantList::kMaxFileBytes &&
        f.open(QIODevice::ReadOnly)) {
        in.bytes = f.readAll();
        in.readable = f.error() == QFileDevice::NoError;
    }
    return in;
}

bool isAnchorPrefix(const QString &text)
{
    // Accepts 8 to 64 hex digits of either case, 64 being a full SHA-256 in hex; for example
    // "3fA9c0d1" passes, while seven digits or a "g" fail.
    if (text.size() < 8 || text.size() > 64)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}


RunVerdict verifyRun(const RunEvidence &ev, const std::vector<ListInput> &lists, const std::vector<ListInput> &presets,
                     const Anchors &anchors)
{
    RunVerdict v;
    v.lines << QStringLiteral("抽奖 #%1（活动 %2%3）")
                   .arg(ev.runId)
                   .arg(ev.activity)
                   .arg(ev.started.isEmpty() ? QString() : QStringLiteral("，开始于 ") + ev.started);
    if (ev.records.empty()) {
        // With no records, only a run whose row exists with neither commitment nor stored list
        // digest is taken as drawn before auditing; every other case fails.
        if (ev.commitment.isEmpty() && ev.rowPresent && ev.listDigestStored.isEmpty()) {
            v.audited = false;
            v.lines << QStringLiteral("  这次抽奖没有审计记录（由未记录审计的旧版本抽出），未核对");
            return v;
        }
        v.status = RunVerdict::Status::Failed;
        v.lines << (ev.rowPresent ? QStringLiteral("  不符：这次抽奖由记录审计的版本建立，审计记录却不见了：记录被删除过")
                                  : QStringLiteral("  不符：没有任何审计记录：这是一个空的导出"));
        return v;
    }
    const std::vector<ParsedRecord> parsed = parseChain(ev.records);
    for (size_t i = 0; i < parsed.size(); ++i) {
        // A record the run went on after, saying it could not be read, is checked as a break.
        const bool excused =
            i > 0 &&
            declared({qint64(i), QStringLiteral("unreadable"), QString(), recordHash(ev.records[i].text)}, parsed);
        // Every unreadable record is listed before returning, so the verdict names them all.
        if (!parsed[i].ok && !excused) {
            v.status = RunVerdict::Status::Unreadable;
            v.lines << QStringLiteral("  第%1条审计记录无法读取：%2").arg(i + 1).arg(parsed[i].error);
        }
    }
    if (v.status == RunVerdict::Status::Unreadable)
        return v;
    if (parsed[0].rec.kind == Kind::Start) {
        std::vector<ListInput> all = lists;
        verifyLegacy(ev, all, v);
        // A legacy pass that carries reservations becomes Reserved here.
        if (v.status == RunVerdict::Status::Passed && !v.reservations.isEmpty())
            v.status = RunVerdict::Status::Reserved;
        for (const QString &c : anchors.commitments)
            v.matchesCommitment = v.matchesCommitment || ev.commitment.startsWith(c.toLower());
        return v;
    }
    v.anchored = true;
    verifyAnchored(ev, lists, presets, anchors, v);
    return v;
}

namespace
{

// Counts across runs; stops are summed from audited runs only, and unaudited runs are counted
// apart.
struct Tally {
    int runs = 0, audited = 0, stops = 0, failed = 0, unreadable = 0, reserved = 0, unaudited = 0;
    QStringList reservations;
};

void add(Tally &t, const RunVerdict &v, VerifyResult &res)
{
    res.lines << v.lines;
    ++t.runs;
    if (!v.audited) {
        ++t.unaudited;
        return;
    }
    ++t.audited;
    t.stops += v.stops;
    switch (v.status) {
    case RunVerdict::Status::Failed:
        ++t.failed;
        break;
    case RunVerdict::Status::Unreadable:
        ++t.unreadable;
        break;
    case RunVerdict::Status::Reserved:
        ++t.reserved;
        for (const QString &r : v.reservations)
            t.reservations << QStringLiteral("抽奖 #%1：%2").arg(v.lines.isEmpty() ? QString() : v.lines.first().section(u'（', 0, 0).mid(4), r);
        break;
    case RunVerdict::Status::Passed:
        break;
    }
}

// The run's commitment: the hash of its first record, or for an older run the one its row keeps.
QString commitment(const RunEvidence &ev)
{
    const std::vector<ParsedRecord> parsed = parseChain(ev.records);
    // For an anchored chain the commitment is the hash of its descriptor text, so it always agrees
    // with what the chain holds.
    if (!parsed.empty() && parsed[0].ok && parsed[0].rec.kind == Kind::Descriptor)
        return recordHash(ev.records[0].text);
    return ev.commitment;
}

// Every photograph must be found: a commitment that names no run checked, or a head that is no
// record of them, fails the check (another run, or records cut off or replaced after the photo).
void photographsFound(VerifyResult &res, Tally &t, const Anchors &anchors, const QStringList &commitments,
                      const QStringList &heads)
{
    if (t.unreadable > 0)
        return; // what cannot be read is no evidence against the photographs either
    // Matching here is exact: callers add the photographed strings themselves to the list when a
    // commitment starts with them.
    for (const QString &c : anchors.commitments) {
        if (!commitments.contains(c)) {
            res.lines << QStringLiteral("不符：现场拍下的承诺 %1 不是所核对的任何一次抽奖的承诺").arg(c);
            ++t.failed;
        }
    }
    for (const QString &h : anchors.heads) {
        if (!heads.contains(h)) {
            res.lines << QStringLiteral("不符：现场拍下的记录 %1 不在记录链中：之后的记录被截去、改动或换成了别的").arg(h);
            ++t.failed;
        }
    }
}

void summarise(VerifyResult &res, Tally &t)
{
    if (t.unaudited > 0 && t.audited > 0)
        t.reservations << QStringLiteral("另有 %1 次抽奖没有审计记录，未核对").arg(t.unaudited);
    // Outcome order: any failure, then any unreadable chain, then nothing audited, then
    // reservations; only the last branch leaves the outcome untouched.
    if (t.failed > 0) {
        res.outcome = VerifyResult::Outcome::Failed;
        res.lines << QStringLiteral("汇总：核对 %1 次抽奖、%2 次抽取，%3 次抽奖不通过").arg(t.audited).arg(t.stops).arg(t.failed);
    } else if (t.unreadable > 0) {
        res.outcome = VerifyResult::Outcome::ReadError;
        res.lines << QStringLiteral("汇总：%1 次抽奖的审计记录无法读取").arg(t.unreadable);
    } else if (t.audited == 0) {
        // Runs that exist but have no audit records give a reservation; no runs at all fails, as
        // nothing was checked.
        res.outcome = t.runs > 0 ? VerifyResult::Outcome::Reserved : VerifyResult::Outcome::Failed;
        res.lines << (t.runs > 0 ? QStringLiteral("汇总：%1 次抽奖都没有审计记录，未核对").arg(t.runs)
                                 : QStringLiteral("汇总：没有任何抽奖可以核对"));
    } else if (!t.reservations.isEmpty()) {
        res.outcome = VerifyResult::Outcome::Reserved;
        res.lines << QStringLiteral("汇总：核对 %1 次抽奖、%2 次抽取，记录一致，但有以下保留：").arg(t.audited).arg(t.stops);
        for (const QString &r : t.reservations)
            res.lines << QStringLiteral("  ・") + r;
    } else {
        res.lines << QStringLiteral("汇总：核对 %1 次抽奖、%2 次抽取，全部通过").arg(t.audited).arg(t.stops);
    }
}

} // namespace

VerifyResult verifyDatabase(store::Query &qry, int runId, const Anchors &anchors)
{
    VerifyResult res;
    // readError sets the outcome and returns a copy of res as it stands, so callers return it at
    // once.
    auto readError = [&](const QString &why) {
        res.outcome = VerifyResult::Outcome::ReadError;
        res.lines << QStringLiteral("无法读取数据库：") + why;
        return res;
    };
    // Deleted runs too: their rows are gone, their chains are not.
    qry.setSql(runId < 0 ? QStringLiteral("select id from w_run union select distinct runid as id from w_audit order by id asc")
                         : "select id from w_run where id=" + QString::number(runId) +
                               " union select distinct runid as id from w_audit where runid=" + QString::number(runId));
    if (!qry.open())
        return readError(qry.lastError());
    std::vector<int> ids;
    for (; !qry.eof(); qry.next())
        ids.push_back(qry.fieldInt("id"));
    qry.close();
    // A run number named by neither table is a read error rather than a failure.
    if (runId >= 0 && ids.empty()) {
        res.outcome = VerifyResult::Outcome::ReadError;
        res.lines << QStringLiteral("没有编号为 %1 的抽奖").arg(runId);
        return res;
    }
    // Files are read once per activity and reused for its other runs.
    std::map<int, std::pair<ListInput, ListInput>> files; // per activity: list, preset file
    Tally t;
    QStringList commitmentsFound, headsFound;
    for (int id : ids) {
        RunEvidence ev;
        QString error;
        if (!loadRunEvidence(qry, id, ev, &error))
            return readError(error);
        if (!ev.rowPresent) {
            // A deleted run's activity is the one its first record names.
            const std::vector<ParsedRecord> parsed = parseChain(ev.records);
            // If the first record cannot be read, the activity stays as loaded.
            if (!parsed.empty() && parsed[0].ok)
                ev.activity = parsed[0].rec.activity;
        }
        if (!files.count(ev.activity)) {
            qry.setSql("select PersonList from w_bingo where id=" + QString::number(ev.activity));
            QString path;
            if (qry.open() && !qry.eof())
                path = qry.fieldText("PersonList");
            qry.close();
            // existingFile's result is preferred; when it is empty the stored path is used, so its
            // name still appears in messages.
            const QString found = platform::existingFile(path);
            files[ev.activity] = {readListFile(found.isEmpty() ? path : found),
                                  readListFile(entrants::PresetList::findFile(ev.activity))};
        }
        const auto &[list, preset] = files[ev.activity];
        // The run's own activity's files come first; for deleted runs every activity's files
        // follow.
        std::vector<ListInput> lists{list}, presetFiles{preset};
        if (!ev.rowPresent) {
            // A deleted run may have been moved from another tab or folder: every activity's files
            // are offered, and the descriptor's digests pick the one it drew from.
            qry.setSql(QStringLiteral("select id,PersonList from w_bingo"));
            std::vector<std::pair<int, QString>> activities;
            if (qry.open()) {
                for (; !qry.eof(); qry.next())
                    activities.emplace_back(qry.fieldInt("id"), qry.fieldText("PersonList"));
            }
            qry.close();
            for (const auto &[a, path] : activities) {
                const QString found = platform::existingFile(path);
                lists.push_back(readListFile(found.isEmpty() ? path : found));
                presetFiles.push_back(readListFile(entrants::PresetList::findFile(a)));
            }
        }
        RunVerdict verdict = verifyRun(ev, lists, presetFiles, anchors);
        // Runs are told apart by their commitments, not by the numbers in their records: a chain
        // stored twice is one run copied.
        if (verdict.audited && !ev.records.empty()) {
            qry.setSql(QStringLiteral("select distinct runid from w_audit where seq=0 and body=:body and runid<>:id"));
            qry.setParam("body", ev.records[0].text);
            qry.setParam("id", id);
            if (qry.open() && !qry.eof()) {
                // The message goes just before the verdict's last line, but never above the header
                // line.
                verdict.lines.insert(qMax(1, int(verdict.lines.size()) - 1),
                                     QStringLiteral("  不符：抽奖 #%1 的审计记录与这次抽奖的相同：同一次抽奖被复制过")
                                         .arg(qry.fieldInt("runid")));
                verdict.status = RunVerdict::Status::Failed;
            }
            qry.close();
        }
        if (!anchors.commitments.isEmpty() && !verdict.matchesCommitment && runId < 0)
            continue; // another run than those photographed
        // Only runs that reach this point add commitments and heads, so a skipped run cannot
        // account for a photograph.
        for (const QString &c : anchors.commitments) {
            if (commitment(ev).startsWith(c.toLower()))
                commitmentsFound << c;
        }
        commitmentsFound << verdict.earlierCommitments;
        headsFound << verdict.headsFound;
        if (verdict.audited && !list.readable)
            verdict.lines.insert(1, QStringLiteral("  名单文件无法读取：") + list.name);
        add(t, verdict, res);
    }
    photographsFound(res, t, anchors, commitmentsFound, headsFound);
    summarise(res, t);
    return res;
}

VerifyResult verifyExport(const QByteArray &auditJson, const std::vector<ListInput> &lists,
                          const std::vector<ListInput> &presets, const Anchors &anchors,
                          const std::vector<ListInput> &rules)
{
    VerifyResult res;
    RunEvidence ev;
    QString error;
    if (!readAuditExport(auditJson, ev, &error)) {
        res.outcome = VerifyResult::Outcome::ReadError;
        res.lines << error;
        return res;
    }
    // Checking stops at the first unreadable file: an export is checked only with every file it is
    // given.
    for (const ListInput &list : lists) {
        if (!list.readable) {
            res.outcome = VerifyResult::Outcome::ReadError;
            res.lines << QStringLiteral("无法读取名单文件：") + list.name;
            return res;
        }
    }
    for (const ListInput &p : presets) {
        if (!p.readable) {
            res.outcome = VerifyResult::Outcome::ReadError;
            res.lines << QStringLiteral("无法读取内定名单文件：") + p.name;
            return res;
        }
    }
    for (const ListInput &f : rules) {
        if (!f.readable) {
            res.outcome = VerifyResult::Outcome::ReadError;
            res.lines << QStringLiteral("无法读取抽奖范围文件：") + f.name;
            return res;
        }
        // Rule files are keyed by fileDigest of their bytes, whatever the files are called, so a
        // class's rule can find its file by the digest its record names.
        ev.ruleFiles[fileDigest(f.bytes)] = f.bytes;
    }
    Tally t;
    // Unlike verifyDatabase, no other chain is searched for a copy of this one.
    const RunVerdict verdict = verifyRun(ev, lists, presets, anchors);
    add(t, verdict, res);
    QStringList commitmentsFound;
    for (const QString &c : anchors.commitments) {
        if (commitment(ev).startsWith(c.toLower()))
            commitmentsFound << c;
    }
    commitmentsFound << verdict.earlierCommitments;
    photographsFound(res, t, anchors, commitmentsFound, verdict.headsFound);
    summarise(res, t);
    return res;
}

} // namespace audit
