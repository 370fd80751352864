#include "audit/ClassRule.h"

#include "platform/Sha256.h"

#include <QFileInfo>

namespace audit
{

namespace
{

using Kind = entrants::EligibilityRule::Kind;

const char *kindWord(Kind k)
{
    switch (k) {
    case Kind::ColumnIn:
        return "in";
    case Kind::ColumnNotIn:
        return "notin";
    case Kind::SubList:
        return "sublist";
    case Kind::Whole:
        break;
    }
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
                  const entrants::RuleFile &file)
{
    using Kind = entrants::EligibilityRule::Kind; // here, not audit::Kind of the records
    entry.rule = QString::fromLatin1(kindWord(rule.kind));
    if (!entry.hasRule())
        return;
    if (rule.kind == Kind::SubList) {
        entry.sublist = QFileInfo(rule.subList).fileName();
    } else {
        entry.column = rule.column;
        entry.values = rule.values;
    }
    entry.file = file.present ? fileDigest(file.bytes) : QString();
    entry.eligible = e.digest();
    entry.count = e.count;
}

entrants::EligibilityRule ruleOf(const ClassEntry &entry)
{
    using Kind = entrants::EligibilityRule::Kind; // here, not audit::Kind of the records
    entrants::EligibilityRule r;
    for (Kind k : {Kind::ColumnIn, Kind::ColumnNotIn, Kind::SubList}) {
        if (entry.rule == QLatin1String(kindWord(k)))
            r.kind = k;
    }
    if (r.kind == Kind::SubList) {
        r.subList = entry.sublist;
    } else if (r.kind != Kind::Whole) {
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
