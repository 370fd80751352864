/*
 * Maps an eligibility rule to the rule fields of a descriptor's class entry and back, and
 * evaluates an entry again over an entrant list. kindWord is the one table for both directions:
 * describeRule writes a kind's word and ruleOf matches the word back. admittedBy rebuilds the rule
 * with ruleOf, finds the file the entry names among the kept files by digest, and evaluates the
 * rule with it.
 */
#include "audit/ClassRule.h"

#include "platform/Sha256.h"

#include <QFileInfo>

namespace audit
{

namespace
{

using RuleKind = entrants::EligibilityRule::Kind;

const char *kindWord(RuleKind k)
{
    switch (k) {
    case RuleKind::ColumnIn:
        return "in";
    case RuleKind::ColumnNotIn:
        return "notin";
    case RuleKind::SubList:
        return "sublist";
    case RuleKind::CheckedIn:
        return "checkin";
    case RuleKind::Whole:
        break;
    }
    // Whole gets the empty word, which describeRule writes and ruleOf matches to no kind.
    return "";
}

} // namespace

QString fileDigest(const QByteArray &bytes)
{
    platform::Sha256 h;
    h.add(bytes);
    return QString::fromLatin1(h.result().toHex());
}

void describeRule(ClassEntry &entry, const entrants::EligibilityRule &rule, const entrants::Eligibility &e,
                  const entrants::RuleFile &file, const QString *digest)
{
    entry.rule = QString::fromLatin1(kindWord(rule.kind));
    if (!entry.hasRule())
        return;
    if (rule.kind == RuleKind::SubList) {
        // Only the file name is kept, so ruleOf gives back a path without its directory.
        entry.sublist = QFileInfo(rule.subList).fileName();
    } else if (rule.kind != RuleKind::CheckedIn) {
        entry.column = rule.column;
        entry.values = rule.values;
    }
    // Empty when the rule read no file; admittedBy then evaluates with no file.
    entry.file = file.present ? fileDigest(file.bytes) : QString();
    entry.eligible = digest ? *digest : e.digest();
    entry.count = e.count;
}

entrants::EligibilityRule ruleOf(const ClassEntry &entry)
{
    entrants::EligibilityRule r;
    // A word not in the table leaves r at its default; admittedBy refuses that when the entry
    // still names a rule.
    for (RuleKind k : {RuleKind::ColumnIn, RuleKind::ColumnNotIn, RuleKind::SubList, RuleKind::CheckedIn}) {
        if (entry.rule == QLatin1String(kindWord(k)))
            r.kind = k;
    }
    if (r.kind == RuleKind::SubList) {
        r.subList = entry.sublist;
    } else if (r.kind != RuleKind::Whole && r.kind != RuleKind::CheckedIn) {
        r.column = entry.column;
        r.values = entry.values;
    }
    return r;
}

QString ruleWords(const ClassEntry &entry)
{
    return ruleOf(entry).text();
}

bool admittedBy(const ClassEntry &entry, const entrants::EntrantList &list, const std::map<QString, QByteArray> &files,
                entrants::Eligibility &recomputed, QString *why)
{
    const entrants::EligibilityRule rule = ruleOf(entry);
    if (rule.isWhole() && entry.hasRule()) {
        if (why)
            *why = QStringLiteral("抽奖范围的种类“%1”无法识别").arg(entry.rule);
        return false;
    }
    entrants::RuleFile file;
    if (!entry.file.isEmpty()) {
        const auto it = files.find(entry.file);
        if (it == files.end()) {
            if (why)
                *why = QStringLiteral("抽奖范围所用的文件（SHA-256 %1…）不在手边").arg(entry.file.left(16));
            return false;
        }
        file.present = true;
        file.bytes = it->second;
    }
    recomputed = entrants::evaluate(rule, list, file);
    return true;
}

} // namespace audit
