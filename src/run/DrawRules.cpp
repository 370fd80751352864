// Class rules ("抽奖范围") in the draw: each class's rule is evaluated once per showing over the
// list just loaded; the roll and the audited pick of a class with a rule take only the entrants it
// admits, and the descriptor commits to the rule and to the set it admits.
#include "run/DrawEngine.h"

#include "checkin/CheckinStore.h"
#include "platform/Ansi.h"
#include "store/Query.h"

namespace run
{

namespace
{

constexpr int kMaxNamed = 10; // lines listed in a notice; the rest are counted

QString namedLines(const QStringList &lines)
{
    QString out;
    for (qsizetype i = 0; i < lines.size() && i < kMaxNamed; ++i)
        out += QStringLiteral("\r    ") + lines[i];
    if (lines.size() > kMaxNamed)
        out += QStringLiteral("\r    ……等%1行").arg(lines.size());
    return out;
}

} // namespace

bool DrawEngine::hasRule(int cls) const
{
    return cls >= 0 && size_t(cls) < m_rules.size() && !m_rules[size_t(cls)].isWhole();
}

const entrants::Eligibility *DrawEngine::eligibility(int cls) const
{
    return hasRule(cls) ? &m_eligible[size_t(cls)] : nullptr;
}

QString DrawEngine::ruleCountText(int cls) const
{
    return hasRule(cls) ? entrants::countText(m_rules[size_t(cls)], m_eligible[size_t(cls)]) : QString();
}

QString DrawEngine::ruleText(int cls) const
{
    return hasRule(cls) ? QStringLiteral("抽奖范围：") + m_rules[size_t(cls)].text() : QString();
}

bool DrawEngine::evaluateRules(Preparation &p)
{
    m_rules.clear();
    m_eligible.clear();
    m_ruleFiles.clear();
    m_eligibleDigests.clear();
    m_poolClass = -1;
    // Classes above the one in progress are still to draw; those below it are done, and a rule
    // of theirs that can no longer be read stops nothing.
    const int open = m_act.runInProgress() ? m_act.CurClass : classCount() - 1;
    bool ok = true;
    for (int i = 0; i < classCount(); ++i) {
        const ClassNode &c = m_act.classes[i];
        const entrants::EligibilityRule rule = entrants::EligibilityRule::fromStored(c.rec.Scope);
        entrants::RuleFile file;
        entrants::Eligibility e;
        if (rule.isWhole()) {
            e.size = e.count = m_entrants.size();
        } else if (rule.kind == entrants::EligibilityRule::Kind::CheckedIn) {
            // Those present when check-in was closed: while it is open the set is not fixed yet.
            QString why;
            file = checkin::CheckinStore(m_qry.database()).presentSet(m_act.id, &why);
            e = entrants::evaluate(rule, m_entrants, file);
            if (!file.present)
                e.error = why;
        } else {
            file = entrants::ruleFile(rule, m_act.s.personList);
            e = entrants::evaluate(rule, m_entrants, file);
        }
        if (!rule.isWhole() && i <= open) {
            if (!e.error.isEmpty()) {
                ok = false;
                p.notices.push_back({QStringLiteral("错误"), RunView::Icon::Error,
                                     QStringLiteral("奖项“%1”的抽奖范围“%2”无法使用：%3。\r"
                                                    "请在奖项设置中修改它的抽奖范围，再开始抽奖。")
                                         .arg(c.text, rule.text(), e.error)});
            } else if (!e.unmatched.isEmpty()) {
                p.notices.push_back({QStringLiteral("提示"), RunView::Icon::Warning,
                                     QStringLiteral("奖项“%1”的%2中有%3行在抽奖名单中找不到，这些行不参加本奖项的抽奖：%4")
                                         .arg(c.text,
                                              rule.kind == entrants::EligibilityRule::Kind::CheckedIn
                                                  ? QStringLiteral("签到名单")
                                                  : QStringLiteral("名单文件"))
                                         .arg(e.unmatched.size())
                                         .arg(namedLines(e.unmatched))});
            }
            // A preset winner is the organiser's own choice and stays one; the hall and the
            // check learn that it lies outside the rule the class shows.
            QStringList outside;
            for (const QByteArray &line : m_presets.section(platform::toAnsi(c.text))) {
                const qint64 who = m_presets.firstEntrant(line);
                if (who >= 0 && e.error.isEmpty() && !e.admits(who))
                    outside << platform::fromAnsi(line);
            }
            if (!outside.isEmpty())
                p.notices.push_back({QStringLiteral("提示"), RunView::Icon::Warning,
                                     QStringLiteral("奖项“%1”的内定中奖者中有%2人不在它的抽奖范围（%3）内：%4\r"
                                                    "他们仍按内定抽出；核对抽奖时会写明这一点。")
                                         .arg(c.text)
                                         .arg(outside.size())
                                         .arg(rule.text(), namedLines(outside))});
        }
        std::shared_future<QString> digest;
        if (!rule.isWhole() && e.error.isEmpty())
            digest = std::async(std::launch::async, [copy = e] { return copy.digest(); }).share();
        m_eligibleDigests.push_back(std::move(digest));
        m_rules.push_back(rule);
        m_eligible.push_back(std::move(e));
        m_ruleFiles.push_back(std::move(file));
    }
    return ok;
}

QString DrawEngine::shortClass(int cls, int drawnInClass) const
{
    if (!hasRule(cls))
        return {};
    const entrants::Eligibility &e = m_eligible[size_t(cls)];
    const int needed = m_act.classes[cls].rec.TotalNum - drawnInClass;
    qint64 available = e.count;
    if (cls == m_poolClass && m_rollPool.size() == e.size) {
        // The class's roll pool holds exactly its admitted entrants not yet drawn: a press
        // counts them without a pass over the list.
        available = m_rollPool.freeCount();
    } else if (m_noRepeat && drawnCount() > 0) {
        for (qint64 i = 0; i < m_drawn.size() && i < e.size; ++i) {
            if (m_drawn.isTaken(i) && e.admits(i))
                --available;
        }
    }
    if (available >= needed)
        return {};
    return QStringLiteral("%1只有 %2 人可抽，需要 %3 人").arg(m_act.classes[cls].text).arg(available).arg(needed);
}

bool DrawEngine::refuseShort(Preparation &p, int from, int drawnInFrom) const
{
    for (int c = from; c >= 0; --c) {
        const QString why = shortClass(c, c == from ? drawnInFrom : 0);
        if (!why.isEmpty()) {
            p.notices.push_back({QStringLiteral("错误"), RunView::Icon::Error,
                                 why + QStringLiteral("。\r请修改这个奖项的抽奖范围或人数，再开始抽奖。")});
            return true;
        }
    }
    return false;
}

} // namespace run
