// The draw engine's part in voiding an absent winner (作废重抽): the run window's winners list
// names the winner, the core in run/Voiding records the void, and the engine's state follows so
// that the next press draws the replacement as a resume would.
#include "run/DrawEngine.h"

#include "platform/Ansi.h"
#include "run/Voiding.h"
#include "store/Query.h"
#include "store/Runner.h"

namespace run
{

bool DrawEngine::hasWinnerRecords()
{
    // When the count cannot be read, the run is kept: a stray empty run is harmless, lost
    // records are not.
    if (m_runId < 0 ||
        !store::runSql(m_qry, "select count(*) as c from w_rundetail where runid=" + QString::number(m_runId), false))
        return m_runId >= 0;
    const bool any = m_qry.fieldInt("c") > 0;
    m_qry.close();
    return any;
}

int DrawEngine::winnerIdAtLine(int line) const
{
    return line >= 0 && size_t(line) < m_listIds.size() ? m_listIds[size_t(line)] : -1;
}

bool DrawEngine::voidWinner(int detailId)
{
    using Icon = RunView::Icon;
    // A stop being shown or recorded is busy: its winners are not settled yet.
    if (m_state != State::Idle || m_tick != 0) {
        notify(QString::fromUtf8(voiding::kRollingText));
        return false;
    }
    voiding::Winner w;
    if (!voiding::readWinner(m_qry, detailId, &w)) {
        notify(QString::fromUtf8(voiding::kChooseText));
        return false;
    }
    // The run this window draws, which is the one the activity names.
    const QString refused = voiding::refusal(m_qry, m_act, m_runId, w);
    if (!refused.isEmpty()) {
        notify(refused);
        return false;
    }
    if (m_view.message(QStringLiteral("确认"), Icon::Warning,
                       QString::fromUtf8(voiding::kConfirmText).arg(w.person, w.className.trimmed()),
                       RunView::Buttons::YesNo) != RunView::Answer::Yes)
        return false;
    // The answer let events run: a press may have started the roll meanwhile.
    if (m_state != State::Idle || m_tick != 0) {
        notify(QString::fromUtf8(voiding::kRollingText));
        return false;
    }
    QString error;
    if (!voiding::apply(m_qry, m_act, w, &error)) {
        notify(QString::fromUtf8(voiding::kFailedText) + error, Icon::Error, QStringLiteral("错误"));
        return false;
    }
    for (StopWinner &sw : m_lastStop) {
        if (sw.detail == detailId)
            sw.voided = true;
    }
    m_view.mainStateChanged();
    afterVoid(w.classId);
    // The hall reads the centre, not only the list: a voided winner on screen is marked there.
    if (m_screenIsStop)
        showScreenPicks();
    return true;
}

void DrawEngine::afterVoid(int cls)
{
    // The chain has a record more: the next stop links to it, and the replay counts the void.
    QString error;
    std::vector<audit::StoredRecord> stored;
    if (audit::readChain(m_qry, m_runId, stored, &error) && !stored.empty()) {
        m_chain = audit::headOf(stored);
        const std::vector<audit::ParsedRecord> parsed = audit::parseChain(stored);
        if (parsed.back().ok && parsed.back().rec.kind == audit::Kind::Void)
            m_replay.voided(parsed.back().rec);
        else
            m_chain = audit::ChainHead(); // the next stop refuses rather than break the chain
    } else {
        m_chain = audit::ChainHead();
    }
    // A void is a choice: the replacement is drawn with a new public value, typed afresh.
    if (askingNewValue())
        m_public.clear();
    const ClassNode &node = m_act.classes[cls];
    if (m_shownClass != cls) {
        m_columns = qBound(1, node.rec.Cols + 1, 10);
        m_shownClass = cls;
    }
    refreshClassPresets(cls);
    // The next screen is what the class still misses, at most a screenful.
    m_screenSize = qMax(1, node.rec.ScreenNum);
    m_view.showClass(node.text, node.rec, m_act.CurBingoNum);
    rebuildWinnerList();
    showAnchors();
}

} // namespace run
