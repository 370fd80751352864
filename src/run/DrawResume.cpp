// What a showing takes back from the run: the winner records matched against the list (again by
// text when the list changed since the run started), and, after a restart (a crash, a closed
// window), the winners of the stop the run stands on shown in the centre again, as the hall last
// saw them, with a winner voided since marked there as in the winners list.
#include "run/DrawEngine.h"

#include "audit/Chain.h"
#include "platform/Ansi.h"
#include "run/Voiding.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <unordered_map>

namespace run
{

namespace
{

QString num(qint64 n)
{
    return QString::number(n);
}

// An entrant line and a winner's text as recorded, by the lookup rule. The record holds the line
// decoded for display, so a line whose bytes are no valid text is compared that way.
bool sameText(QByteArrayView line, const QString &person)
{
    if (person.contains(QChar::ReplacementCharacter))
        return platform::fromAnsi(line.toByteArray()).compare(person, Qt::CaseInsensitive) == 0;
    return entrants::foldKey(line) == entrants::foldKey(platform::toAnsi(person));
}

} // namespace

void DrawEngine::readBackWinners(Preparation &p)
{
    m_drawn.reset(m_entrants.size());
    if (m_runId < 0)
        return;
    if (!store::runSql(m_qry,
                       "Select id,auditid,personline,bingoperson from w_rundetail where runid=" + num(m_runId) +
                           " order by id",
                       false))
        return;
    QStringList persons;
    std::vector<qint64> lines;
    std::vector<qint64> ids;
    m_readBackRows.clear();
    persons.reserve(m_qry.recordCount());
    lines.reserve(size_t(m_qry.recordCount()));
    for (; !m_qry.eof(); m_qry.next()) {
        persons << m_qry.fieldText("bingoperson");
        // Known to the chain by its label: a run moved from another database names its old ids.
        ids.push_back(audit::winnerLabel(m_qry.fieldText("id").toLongLong(), m_qry.fieldText("auditid")));
        m_readBackRows.push_back(m_qry.fieldInt("id"));
        // A null or non-numeric personline names no entrant.
        bool ok = false;
        const qint64 idx = m_qry.fieldText("personline").trimmed().toLongLong(&ok);
        lines.push_back(ok ? idx : -1);
    }
    m_qry.close();

    // Line numbers hold only for the list the winners were drawn from. Once the file differs from
    // the run's start, every record is found again by its text, at every showing. A record whose
    // line now holds another text says the same, also for a run older than the stored digest, or
    // a list changed and changed back.
    bool byText = !m_runDigest.isEmpty() &&
                  (m_listDigest != m_runDigest || (!m_matchDigest.isEmpty() && m_matchDigest != m_runDigest));
    std::vector<qint64> mapped;
    if (!byText) {
        mapped = lines;
        for (size_t k = 0; k < mapped.size() && !byText; ++k) {
            qint64 &idx = mapped[k];
            if (idx >= m_entrants.size())
                idx = -1; // beyond the list: it cannot be drawn anyway
            else if (idx >= 0)
                byText = !sameText(m_entrants.line(idx), persons[qsizetype(k)]);
        }
    }
    if (byText)
        mapped = matchByText(persons);
    m_readBack.clear();
    for (size_t k = 0; k < mapped.size(); ++k)
        m_readBack.emplace_back(ids[k], mapped[k]);
    for (qint64 idx : mapped) {
        if (idx < 0)
            continue;
        m_drawn.take(idx);
        // The preset a winner used is matched by the line's bytes, not by its text read back.
        if (!m_presets.isEmpty())
            m_presets.removeFirst(m_entrants.line(idx));
    }

    // Tell the operator once per change of the file, not at every showing.
    const QString lastMatched = m_matchDigest.isEmpty() ? m_runDigest : m_matchDigest;
    if (!byText || m_listDigest == lastMatched)
        return;
    qint64 same = 0, moved = 0, lost = 0;
    for (size_t k = 0; k < mapped.size(); ++k) {
        if (mapped[k] < 0)
            ++lost;
        else if (mapped[k] == lines[k])
            ++same;
        else
            ++moved;
    }
    QString text = "抽奖名单文件在本轮抽奖开始后已被修改。已抽出的" + num(qint64(mapped.size())) +
                   "名中奖者已按文字在名单中重新查找：\r    位置未变：" + num(same) + "人\r    位置已变：" + num(moved) +
                   "人\r    名单中找不到：" + num(lost) + "人";
    if (m_noRepeat)
        text += QStringLiteral("\r已中奖者不会再次中奖。");
    p.notices.push_back({QStringLiteral("提示"), RunView::Icon::Information, text});
    m_qry.close();
    m_qry.setSql("update w_run set matchdigest=:d where id=" + num(m_runId));
    m_qry.setParam("d", m_listDigest);
    if (m_qry.execSql())
        m_matchDigest = m_listDigest;
}

std::vector<qint64> DrawEngine::matchByText(const QStringList &persons) const
{
    // Each record takes the first equal line (lookup rule) that no earlier record took.
    std::vector<qint64> mapped(size_t(persons.size()), -1);
    struct Want {
        std::vector<size_t> records;
        size_t next = 0;
    };
    std::unordered_map<std::string, Want> wanted;
    bool lossy = false; // a record whose text came from bytes that are no valid text
    for (qsizetype k = 0; k < persons.size(); ++k) {
        wanted[entrants::foldKey(platform::toAnsi(persons[k]))].records.push_back(size_t(k));
        lossy = lossy || persons[k].contains(QChar::ReplacementCharacter);
    }
    std::string key;
    for (qsizetype i = 0; i < m_entrants.size(); ++i) {
        const QByteArrayView line = m_entrants.line(i);
        entrants::foldInto(line, key);
        auto it = wanted.find(key);
        if (it == wanted.end() && lossy) {
            // Such a record was written from the line decoded for display: compare that way.
            it = wanted.find(entrants::foldKey(platform::toAnsi(platform::fromAnsi(line.toByteArray()))));
        }
        if (it == wanted.end() || it->second.next == it->second.records.size())
            continue;
        mapped[it->second.records[it->second.next++]] = i;
    }
    return mapped;
}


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
