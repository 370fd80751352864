// The draw engine's audit: every run has a secret seed, committed before its first stop; every
// stop's winners are the audited pick of that seed, the stop's fresh randomness, the list and the
// drawn set; and every stop appends a record to the run's chain in the transaction that writes
// its winners.
#include "run/DrawEngine.h"

#include "audit/Digest.h"
#include "audit/Pick.h"
#include "platform/Ansi.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <algorithm>

namespace run
{

void DrawEngine::openAudit()
{
    m_seed.clear();
    m_commitment.clear();
    m_chain = audit::ChainHead();
    m_pendingStop = audit::Record();
    m_named.clear();
    if (!m_presets.isEmpty()) {
        m_named = m_presets.namedEntrants();
        std::sort(m_named.begin(), m_named.end());
        m_named.erase(std::unique(m_named.begin(), m_named.end()), m_named.end());
    }
    if (m_runId < 0)
        return;

    QString error;
    if (!audit::readRunSecret(m_qry, m_runId, m_seed, m_commitment, &error) ||
        !audit::readHead(m_qry, m_runId, m_chain, &error))
        return; // the first stop refuses to draw without a chain
    const bool needStart = !m_chain.started;
    // A run resumed on a changed list, or one begun before draws were audited, says which
    // entrants are drawn on the list it goes on with.
    const bool needList = needStart ? drawnCount() > 0 : m_chain.listDigest != m_listDigest;
    if (!needStart && !needList && !m_seed.isEmpty())
        return;

    const audit::ChainHead before = m_chain;
    bool ok = m_qry.beginTransaction();
    if (ok && m_seed.isEmpty()) {
        m_seed = audit::osRandom();
        m_commitment = audit::commitmentOf(m_seed);
        ok = audit::saveRunSecret(m_qry, m_runId, m_seed, &error);
    }
    if (ok && needStart) {
        audit::Record start;
        start.kind = audit::Kind::Start;
        start.activity = m_act.id;
        start.commitment = m_commitment;
        start.listDigest = m_listDigest;
        start.listCount = m_entrants.size();
        ok = audit::appendRecord(m_qry, m_runId, m_chain, start, &error);
    }
    if (ok && needList) {
        audit::Record rec;
        rec.kind = audit::Kind::List;
        rec.listDigest = m_listDigest;
        rec.listCount = m_entrants.size();
        for (qint64 i = 0; i < m_drawn.size(); ++i) {
            if (m_drawn.isTaken(i))
                rec.drawn.push_back(i);
        }
        ok = audit::appendRecord(m_qry, m_runId, m_chain, rec, &error);
    }
    if (ok)
        ok = m_qry.commit();
    if (!ok) {
        if (m_qry.inTransaction())
            m_qry.rollback();
        m_chain = before;
        m_seed.clear();
        m_commitment.clear();
    }
}

void DrawEngine::auditedPick()
{
    const TClassRec &rec = m_act.classes[m_act.CurClass].rec;
    audit::StopRules rules;
    rules.screen = m_screenSize;
    rules.total = rec.TotalNum;
    rules.drawnInClass = m_act.CurBingoNum;
    for (const QByteArray &line : m_classPresets)
        rules.classPresets.push_back(m_presets.firstEntrant(line));

    // Randomness that exists only from this moment: nobody could know it while the names rolled.
    const QByteArray fresh = audit::osRandom();
    const int stopNo = m_chain.stops + 1;
    audit::PickStream stream(m_seed, stopNo, fresh, audit::fromHex256(m_listDigest));
    const audit::StopPick pick = audit::pickStop(stream, rules, m_fillPool, m_noRepeat ? &m_drawn : nullptr);

    std::vector<size_t> used = pick.presetsTaken;
    std::sort(used.rbegin(), used.rend());
    for (size_t pos : used)
        m_classPresets.erase(m_classPresets.begin() + qsizetype(pos));

    audit::Record &r = m_pendingStop;
    r = audit::Record();
    r.kind = audit::Kind::Stop;
    r.stop = stopNo;
    r.classId = m_act.CurClass;
    r.className = m_act.classes[m_act.CurClass].text;
    r.fresh = audit::hex(fresh);
    r.repeatWins = !m_noRepeat;
    r.total = rules.total;
    r.drawnInClass = rules.drawnInClass;
    r.screen = rules.screen;
    r.classPresets = rules.classPresets;
    r.excluded = m_named;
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

void DrawEngine::closeAudit()
{
    if (m_runId < 0 || !m_chain.started || m_chain.ended)
        return;
    audit::Record end;
    end.kind = audit::Kind::End;
    QString error;
    audit::appendRecord(m_qry, m_runId, m_chain, end, &error); // a check reports a missing end
}

} // namespace run
