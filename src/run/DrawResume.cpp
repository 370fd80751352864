// What a showing puts back on screen: after a restart (a crash, a closed window) the winners of
// the stop the run stands on are shown in the centre again, as the hall last saw them, and a
// winner voided since is marked there as in the winners list.
#include "run/DrawEngine.h"

#include "run/Voiding.h"

namespace run
{

void DrawEngine::showResumedStop()
{
    const audit::Record &stop = m_resumeStop;
    // Only a stop of the class on screen, which still counts winners: a class begun since shows
    // an empty screen, as it would have without the restart.
    if (stop.winners.empty() || m_runId < 0 || m_shownClass != m_act.CurClass || stop.classId != m_act.CurClass ||
        m_act.CurBingoNum <= 0)
        return;
    const QSet<int> voided = voiding::voidedIn(m_qry, m_runId);
    std::vector<qint64> picks;
    std::vector<StopWinner> winners;
    for (const audit::RecordWinner &w : stop.winners) {
        // The stop's rows are the newest ones: look from the end.
        size_t k = m_readBack.size();
        while (k > 0 && m_readBack[k - 1].first != w.detail)
            --k;
        if (k == 0)
            return; // rows and chain disagree: the check names it; nothing is guessed on screen
        picks.push_back(m_readBack[k - 1].second);
        const int row = m_readBackRows[k - 1];
        winners.push_back({row, w.text, voided.contains(row)});
    }
    m_screenPicks = std::move(picks);
    m_lastStop = std::move(winners);
    m_screenIsStop = true;
    showScreenPicks();
}

QString DrawEngine::markedScreenText() const
{
    // As entrants::screenText arranges a screen, with the void mark after a voided winner.
    const int columns = qMax(1, m_columns);
    QString text;
    for (size_t i = 0; i < m_screenPicks.size(); ++i) {
        QString one =
            entrants::screenText(m_entrants, {m_screenPicks[i]}, 1, m_act.s.mask, m_act.s.maskFrom(), m_act.s.maskTo());
        one.chop(2); // its row break
        if (i < m_lastStop.size() && m_lastStop[i].voided)
            one = voiding::marked(one);
        text += one + ((i + 1) % size_t(columns) == 0 ? QStringLiteral("\n\r") : QStringLiteral("    "));
    }
    return text;
}

} // namespace run
