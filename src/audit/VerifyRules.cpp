// The check of the classes' rules: what a descriptor says each rule admits, recomputed from the
// list and the files the rule read, and every winner held against the set of his class.
#include "audit/VerifyParts.h"

#include "audit/ClassRule.h"

namespace audit::verifying
{

void RuleCheck::descriptor(const Record &d, const entrants::EntrantList *list,
                           const std::map<QString, QByteArray> &files, bool sealed, Entry &e, RunVerdict &v)
{
    m_admitted.clear();
    m_unknown.clear();
    for (const ClassEntry &c : d.classes) {
        if (!c.hasRule())
            continue;
        if (c.rule == QLatin1String("checkin")) {
            // Someone checked in or undone on the laptop after the hall's value was sealed.
            const auto before = m_present.find(c.name);
            if (sealed && before != m_present.end() && before->second != c.file && !m_presentChanged.contains(c.name))
                m_presentChanged << c.name;
            m_present[c.name] = c.file;
        }
        // Told once, as the hall saw it; a rule or list changed mid-run is told again.
        const QString told = QStringLiteral("  奖项%1的抽奖范围：%2（可抽 %3 / %4 人）")
                                 .arg(quoted(c.name), ruleWords(c))
                                 .arg(c.count)
                                 .arg(d.listCount);
        if (m_told.insert(told).second)
            v.lines << told;
        if (!c.shown && !m_hidden.contains(c.name))
            m_hidden << c.name;
        if (!list) {
            m_unknown.insert(c.pos);
            continue;
        }
        entrants::Eligibility again;
        QString why;
        if (!admittedBy(c, *list, files, again, &why)) {
            // In the database a kept file is filed under the digest of what it holds now.
            if (m_kept && !c.file.isEmpty())
                why += QStringLiteral("（数据库中没有保存它，或保存的内容被改动过）");
            e.problems << QStringLiteral("奖项%1的%2：这个奖项的中奖者无法核对").arg(quoted(c.name), why);
            m_unknown.insert(c.pos);
            continue;
        }
        const QString digest = again.digest();
        if (digest != c.eligible || again.count != c.count)
            e.problems << QStringLiteral("奖项%1的抽奖范围（%2）按名单和它所用的文件重算可抽 %3 人（摘要 %4…），"
                                         "记录为 %5 人（摘要 %6…）：抽奖范围或它所用的文件被改动过")
                              .arg(quoted(c.name), ruleWords(c))
                              .arg(again.count)
                              .arg(digest.left(16))
                              .arg(c.count)
                              .arg(c.eligible.left(16));
        // The stops are recomputed from what the files say, whatever the record claims.
        m_admitted[c.pos] = std::move(again);
    }
}

const entrants::Eligibility *RuleCheck::admitted(int pos) const
{
    const auto it = m_admitted.find(pos);
    return it == m_admitted.end() ? nullptr : &it->second;
}

void RuleCheck::stop(const Record &r, Entry &e)
{
    const entrants::Eligibility *a = admitted(r.classId);
    if (!a)
        return;
    int presets = 0;
    for (size_t k = 0; k < r.winners.size(); ++k) {
        const RecordWinner &w = r.winners[k];
        if (w.line < 0 || w.line >= a->size || a->admits(w.line))
            continue;
        if (w.preset) {
            // The organiser's own choice: placed as any preset is, and named.
            e.notes << QStringLiteral("内定中奖者%1不在本奖项的抽奖范围内").arg(quoted(w.text));
            ++presets;
        } else {
            e.problems << QStringLiteral("第%1位中奖者不在本奖项的抽奖范围内").arg(k + 1);
        }
    }
    if (presets > 0) {
        m_outsidePresets += presets;
        m_outsideStops << QStringLiteral("第%1次 %2 人").arg(r.stop).arg(presets);
    }
}

void RuleCheck::reservations(QStringList &out) const
{
    if (m_outsidePresets > 0)
        out << QStringLiteral("不在奖项抽奖范围内的内定中奖者 %1 人（%2）")
                   .arg(m_outsidePresets)
                   .arg(m_outsideStops.join(QStringLiteral("，")));
    if (!m_hidden.isEmpty()) {
        QStringList names;
        for (const QString &n : m_hidden)
            names << quoted(n);
        out << QStringLiteral("抽奖时现场没有显示奖项%1的抽奖范围（HideRule=1）").arg(names.join(QStringLiteral("、")));
    }
    if (!m_presentChanged.isEmpty()) {
        QStringList names;
        for (const QString &n : m_presentChanged)
            names << quoted(n);
        out << QStringLiteral("封存公开随机数之后签到名单有变化：%1").arg(names.join(QStringLiteral("、")));
    }
}

} // namespace audit::verifying
