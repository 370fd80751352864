// The draw engine's audit. Every run has a secret seed; when a run opens, its descriptor (the
// seed's hash, the list, the preset file, the classes, the rules) is the first record of its
// chain, and the descriptor's hash is the commitment shown to the audience. The operator then
// types a public value, sealed into the chain at the first start. Every stop's winners are a
// function of the seed, the public value, the stop's number and the state the chain replays to
// (drawn set, presets in play): nothing fresh enters a stop, so nobody can choose the winners
// once the value is sealed, and anyone can recompute them.
#include "run/DrawEngine.h"

#include "audit/ClassRule.h"
#include "audit/Digest.h"
#include "audit/History.h"
#include "audit/KeptFiles.h"
#include "audit/Pick.h"
#include "platform/Ansi.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <QKeyEvent>

#include <algorithm>

namespace run
{

namespace
{

// The activity number is where the run was opened; a run moved to another tab keeps it and
// draws on under the same rules.
bool sameDescriptor(const audit::Record &a, const audit::Record &b)
{
    return a.version == b.version && a.seedHash == b.seedHash && a.hasAfter == b.hasAfter && a.after == b.after &&
           a.listDigest == b.listDigest && a.listCount == b.listCount && a.presetDigest == b.presetDigest &&
           a.classes == b.classes && a.repeatWins == b.repeatWins && a.shown == b.shown;
}

} // namespace

const QString DrawEngine::kProgramVersion = QStringLiteral("8.2");
const QString DrawEngine::kNewValueText =
    QStringLiteral("请现场报一个新的公开随机数。作废、改了奖项人数或每次抽出人数、换了名单或内定名单之后，"
                   "下一次抽取用新的公开随机数；直接按开始则沿用原来的，核对时会写明。");

bool hiddenByIni(const char *key)
{
    const platform::IniFile ini(platform::programFolder() + "win.ini");
    return ini.readString("clwin", key).trimmed() == "1";
}

audit::Record DrawEngine::currentDescriptor() const
{
    audit::Record d;
    d.kind = audit::Kind::Descriptor;
    d.version = kProgramVersion;
    d.activity = m_act.id;
    d.seedHash = audit::commitmentOf(m_seed);
    d.listDigest = m_listDigest;
    d.listCount = m_entrants.size();
    d.presetDigest = m_presetDigest;
    for (int i = 0; i < classCount(); ++i) {
        const ClassNode &c = m_act.classes[i];
        audit::ClassEntry e{i, c.text, c.rec.TotalNum, c.rec.ScreenNum};
        if (hasRule(i)) {
            const std::shared_future<QString> &ahead = m_eligibleDigests[size_t(i)];
            const QString digest = ahead.valid() ? ahead.get() : m_eligible[size_t(i)].digest();
            audit::describeRule(e, m_rules[size_t(i)], m_eligible[size_t(i)], m_ruleFiles[size_t(i)], &digest);
            e.shown = !m_hideRule;
        }
        d.classes.push_back(e);
    }
    d.repeatWins = !m_noRepeat;
    d.shown = !m_hideCommitment;
    return d;
}

audit::Replay::Inputs DrawEngine::currentInputs() const
{
    return {&m_entrants, m_presetLines};
}

void DrawEngine::openAudit()
{
    m_seed.clear();
    m_commitment.clear();
    m_chain = audit::ChainHead();
    m_replay = audit::Replay();
    m_pendingStop = audit::Record();
    m_public.clear();
    m_resumeStop = audit::Record();
    m_hideCommitment = hiddenByIni("HideCommitment");
    m_hideRule = hiddenByIni("HideRule");
    if (m_runId < 0)
        return;

    QString error;
    QString storedCommitment;
    std::vector<audit::StoredRecord> stored;
    if (!audit::readRunSecret(m_qry, m_runId, m_seed, storedCommitment, &error) ||
        !audit::readChain(m_qry, m_runId, stored, &error))
        return; // the first start refuses to draw without a chain
    audit::ChainHead head = audit::headOf(stored);
    const std::vector<audit::ParsedRecord> parsed = audit::parseChain(stored);
    if (!noteDamage(stored, parsed, head))
        return; // the first start refuses to draw without a chain
    for (const audit::ParsedRecord &p : parsed) {
        if (!p.ok)
            continue; // what it said is lost; the broken record names it and the check too
        const audit::Record &r = p.rec;
        switch (r.kind) {
        case audit::Kind::Descriptor: {
            // The drawn set needs only the list; a preset file switched since is read anew by
            // the descriptor that follows.
            audit::Replay::Inputs in;
            if (r.listDigest == m_listDigest) {
                in = currentInputs();
                in.presetsKnown = r.presetDigest == m_presetDigest;
            }
            m_replay.descriptor(r, in);
            break;
        }
        case audit::Kind::Start:
        case audit::Kind::List:
            m_replay.legacyList(r);
            break;
        case audit::Kind::Public:
            m_replay.publicValue(r);
            break;
        case audit::Kind::Stop:
            m_replay.stop(r, r.legacy ? audit::ClassPresets() : m_replay.classPresets(r.className));
            m_resumeStop = r;
            break;
        case audit::Kind::Aborted:
            m_replay.aborted(r);
            break;
        case audit::Kind::Void:
            m_replay.voided(r);
            break;
        case audit::Kind::Broken:
            break;
        case audit::Kind::End:
        case audit::Kind::Deleted:
            return; // a finished run is not drawn on
        }
    }

    // What decides the run from now on, fixed before anything random: a new run's first record,
    // or a record more when the list, the presets, the classes or the rules changed.
    const bool newSeed = m_seed.isEmpty();
    if (newSeed)
        m_seed = audit::osRandom();
    audit::Record d = currentDescriptor();
    // A new run follows the activity's last record; every later descriptor repeats the link.
    d.hasAfter = !head.started || head.hasAfter;
    d.after = head.after;
    if (!head.started && !audit::activityTip(m_qry, m_act.id, d.after, &error)) {
        m_seed.clear();
        return;
    }
    const audit::Record *last = m_replay.current();
    if (!newSeed && last && m_replay.inputsKnown() && sameDescriptor(*last, d)) {
        m_chain = head;
    } else {
        if (head.started || drawnCount() > 0)
            d.drawn = head.started ? m_replay.drawnFor(m_listDigest, m_entrants) : m_replay.drawnList();
        if (!head.started) {
            // Winners drawn before their run was audited stay drawn.
            d.drawn.clear();
            for (qint64 i = 0; i < m_drawn.size(); ++i) {
                if (m_drawn.isTaken(i))
                    d.drawn.push_back(i);
            }
        }
        audit::ChainHead next = head;
        bool ok = m_qry.beginTransaction();
        if (ok)
            ok = audit::appendRecord(m_qry, m_runId, next, d, &error);
        if (ok && !d.presetDigest.isEmpty())
            ok = audit::keepFile(m_qry, d.presetDigest, m_presetLines, &error);
        // The files the classes' rules read go with the run, as the check needs them.
        for (const audit::ClassEntry &c : d.classes) {
            if (ok && !c.file.isEmpty())
                ok = audit::keepBytes(m_qry, c.file, m_ruleFiles[size_t(c.pos)].bytes, &error);
        }
        if (ok && (newSeed || storedCommitment.isEmpty()))
            ok = audit::saveRunSecret(m_qry, m_runId, m_seed, next.anchored ? next.commitment : storedCommitment, &error);
        if (ok)
            ok = m_qry.commit();
        if (!ok) {
            if (m_qry.inTransaction())
                m_qry.rollback();
            m_seed.clear();
            return;
        }
        if (newSeed || storedCommitment.isEmpty())
            storedCommitment = next.anchored ? next.commitment : storedCommitment;
        m_chain = next;
        m_replay.descriptor(d, currentInputs());
    }
    m_commitment = m_chain.anchored ? m_chain.commitment : storedCommitment;
    m_public = m_replay.publicValueText();
    // Digits typed before a close or a crash stand, as the hall saw them; after a choice the
    // digits are those of the new value.
    if (!m_chain.sealed || m_chain.choice)
        m_public = audit::isPublicValue(m_typed) ? m_typed : QString();

    // The engine draws from what the chain says: the drawn set and the presets in play. A winner
    // row the chain does not know of (the check names it) still never wins again.
    m_drawn = m_replay.drawn();
    if (m_drawn.size() != m_entrants.size())
        m_drawn.reset(m_entrants.size());
    for (const auto &[detail, idx] : m_readBack) {
        int cls = -1;
        qint64 line = -1;
        QString text;
        if (idx >= 0 && !m_replay.winnerOf(detail, &cls, &line, &text))
            m_drawn.take(idx);
    }
    m_named = m_replay.named();
    rebuildPools();
}

bool DrawEngine::noteDamage(const std::vector<audit::StoredRecord> &stored,
                            const std::vector<audit::ParsedRecord> &parsed, audit::ChainHead &head)
{
    // A damaged chain does not stop the evening: the run goes on after a record that says where
    // the chain did not hold and what was found there; nothing drawn is thrown away, and the
    // check names the break (never a clean pass).
    std::vector<audit::ChainDamage> found;
    for (const audit::ChainDamage &d : audit::damageIn(stored, parsed)) {
        if (!audit::declared(d, parsed))
            found.push_back(d);
    }
    if (found.empty() || head.nextSeq == 0 || head.ended || head.deleted)
        return true;
    audit::ChainHead next = head;
    QString error;
    bool ok = m_qry.beginTransaction();
    for (const audit::ChainDamage &d : found) {
        audit::Record rec = audit::brokenRecord(d);
        ok = ok && audit::appendRecord(m_qry, m_runId, next, rec, &error);
    }
    ok = ok && m_qry.commit();
    if (!ok) {
        if (m_qry.inTransaction())
            m_qry.rollback();
        return false;
    }
    head = next;
    const audit::ChainDamage &first = found.front();
    notify(QStringLiteral("这一轮抽奖的记录链在第%1条记录处损坏（%2）。程序已在记录链中记下损坏之处，抽奖照常继续，"
                          "已抽出的中奖者全部保留；事后核对时会写明这一处，结论最多是“有保留”。")
               .arg(first.at + 1)
               .arg(first.what == QLatin1String("unreadable") ? QStringLiteral("记录无法读取")
                    : first.what == QLatin1String("hash")     ? QStringLiteral("记录与保存的哈希不符")
                                                              : QStringLiteral("与前一条记录的链接不符")),
           RunView::Icon::Warning, QStringLiteral("记录链损坏"));
    return true;
}

bool DrawEngine::auditReady() const
{
    return !m_seed.isEmpty() && m_chain.started && m_replay.current() && m_replay.inputsKnown() &&
           m_drawn.size() == m_entrants.size();
}

void DrawEngine::refreshClassPresets(int cls)
{
    m_classPresets.clear();
    if (validClass(cls) && m_replay.current())
        m_classPresets = m_replay.classPresets(m_act.classes[cls].text).lines;
}

bool DrawEngine::publicValueKey(int qtKey)
{
    if (!publicValueOpen())
        return false;
    QString typed = m_public;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        if (typed.size() >= audit::kMaxPublicDigits)
            return true;
        typed += QChar(u'0' + (qtKey - Qt::Key_0));
    } else if (qtKey == Qt::Key_Backspace) {
        if (typed.isEmpty())
            return true;
        typed.chop(1);
    } else {
        return false;
    }
    // Kept in the run's row at once: from the first digit on, a close or a crash resumes this run
    // with these digits instead of dropping it. A digit that cannot be kept is not taken.
    m_qry.close();
    m_qry.setSql("update w_run set typed=:v where id=" + QString::number(m_runId));
    m_qry.setParam("v", typed);
    if (!m_qry.execSql())
        return true;
    m_public = typed;
    m_typed = typed;
    m_typedOnce = true;
    showAnchors();
    return true;
}

bool DrawEngine::publicValueOpen() const
{
    // A stop that could not be recorded is drawn again first, with the value it was drawn with.
    const bool wanted = !m_chain.sealed || (m_chain.choice && m_chain.retry == 0);
    return m_runId >= 0 && m_chain.anchored && wanted && m_act.CurClass != -1 && m_state == State::Idle &&
           m_tick == 0;
}

bool DrawEngine::askingNewValue() const
{
    return m_chain.sealed && m_chain.choice && m_chain.retry == 0;
}

bool DrawEngine::sealPublicValue()
{
    if (m_chain.sealed && !askingNewValue())
        return true;
    if (askingNewValue() && m_public.isEmpty()) {
        // The operator goes on without a new value: the record of this stop says so, and the
        // check names it.
        m_public = m_replay.publicValueText();
        showAnchors();
        return true;
    }
    audit::Record rec;
    rec.kind = audit::Kind::Public;
    rec.value = m_public;
    audit::ChainHead next = m_chain;
    QString error;
    if (!audit::appendRecord(m_qry, m_runId, next, rec, &error))
        return false;
    m_chain = next;
    m_replay.publicValue(rec);
    // The digits are sealed: a later choice starts the next value afresh.
    m_typed.clear();
    m_qry.close();
    m_qry.setSql("update w_run set typed='' where id=" + QString::number(m_runId));
    m_qry.execSql();
    m_qry.close();
    showAnchors();
    return true;
}

void DrawEngine::showAnchors()
{
    const bool hidden = m_hideCommitment || m_commitment.isEmpty();
    m_view.showAnchors(hidden ? QString() : audit::shortCommitment(m_commitment),
                       hidden || m_chain.stops == 0 ? QString() : audit::shortCommitment(m_chain.hash),
                       m_chain.stops == 0 || m_chain.ended);
    const bool asking = askingNewValue() && publicValueOpen();
    const bool showValue =
        m_chain.anchored && !m_chain.ended && (!m_chain.sealed || !m_public.isEmpty() || asking);
    if (asking != m_askedNewValue) {
        m_askedNewValue = asking;
        if (asking)
            notify(kNewValueText);
    }
    m_view.askNewPublicValue(asking);
    m_view.showPublicValue(showValue ? m_public : QString(), showValue, publicValueOpen());
}

void DrawEngine::auditedPick()
{
    const TClassRec &rec = m_act.classes[m_act.CurClass].rec;
    const QString className = m_act.classes[m_act.CurClass].text;
    m_pendingPresets = m_replay.classPresets(className);
    audit::StopRules rules;
    rules.screen = m_screenSize;
    rules.total = rec.TotalNum;
    rules.drawnInClass = m_act.CurBingoNum;
    rules.classPresets = m_pendingPresets.entrants;

    // Nothing fresh: the stop's number, with what was committed and sealed before the first stop.
    // A stop that could not be recorded keeps its number, so drawing it again gives the same
    // winners: a failed write is no way to a second chance.
    const int stopNo = m_chain.retry > 0 ? m_chain.retry : m_chain.stops + 1;
    audit::PickStream stream = audit::PickStream::anchored(m_seed, m_replay.publicValueText().toLatin1(),
                                                           audit::fromHex256(m_listDigest), stopNo);
    const audit::StopPick pick = audit::pickStop(stream, rules, m_fillPool, m_noRepeat ? &m_drawn : nullptr);

    audit::Record &r = m_pendingStop;
    r = audit::Record();
    r.kind = audit::Kind::Stop;
    r.stop = stopNo;
    r.classId = m_act.CurClass;
    r.className = className;
    r.total = rules.total;
    r.drawnInClass = rules.drawnInClass;
    r.screen = rules.screen;
    r.classPresets = rules.classPresets;
    for (size_t pos : pick.presetsTaken)
        r.taken.push_back(qint64(pos));
    r.excludedCount = qint64(m_named.size());
    m_screenPicks.clear();
    for (const audit::PickedWinner &w : pick.winners) {
        m_screenPicks.push_back(w.line);
        r.winners.push_back({w.line, platform::fromAnsi(m_entrants.line(w.line).toByteArray()), w.preset, -1});
    }
}

bool DrawEngine::appendStopRecord(audit::ChainHead &next, QString *error)
{
    next = m_chain;
    return audit::appendRecord(m_qry, m_runId, next, m_pendingStop, error);
}

void DrawEngine::stopRecorded()
{
    m_replay.stop(m_pendingStop, m_pendingPresets);
    refreshClassPresets(m_act.CurClass);
    showAnchors();
}

void DrawEngine::appendAborted(const QString &why)
{
    // The audience saw these names: the chain says they were drawn and not recorded; the next
    // stop draws them again under the same number.
    audit::Record rec;
    rec.kind = audit::Kind::Aborted;
    rec.stop = m_pendingStop.stop;
    rec.classId = m_pendingStop.classId;
    for (const audit::RecordWinner &w : m_pendingStop.winners)
        rec.abortedLines.push_back(w.line);
    rec.reason = why.left(200);
    audit::ChainHead next = m_chain;
    QString error;
    if (audit::appendRecord(m_qry, m_runId, next, rec, &error))
        m_chain = next;
    refreshClassPresets(m_act.CurClass);
    showAnchors();
}

void DrawEngine::closeAudit()
{
    if (m_runId < 0 || !m_chain.started || m_chain.ended || m_chain.deleted)
        return;
    audit::Record end;
    end.kind = audit::Kind::End;
    end.seed = audit::hex(m_seed);
    end.legacy = !m_chain.anchored && !m_replay.current();
    QString error;
    audit::ChainHead next = m_chain;
    if (audit::appendRecord(m_qry, m_runId, next, end, &error)) // a check reports a missing end
        m_chain = next;
}

} // namespace run
