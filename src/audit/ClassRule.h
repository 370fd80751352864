#pragma once
// A class's eligibility rule as the run's descriptor carries it: the rule, the digest and number
// of the entrants it admits, and the digest of the file it read. The draw writes it from the rule
// it evaluated; the check evaluates it again from the list and the kept file and compares.
#include "audit/Record.h"
#include "entrants/Eligibility.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace audit
{

// Lowercase hex SHA-256 of a kept file's bytes: the name it is kept and found under.
QString fileDigest(const QByteArray &bytes);

// Fills `entry`'s rule fields from what the draw evaluated; leaves them empty for the whole list.
// `digest`, when given, is e.digest() computed ahead.
void describeRule(ClassEntry &entry, const entrants::EligibilityRule &rule, const entrants::Eligibility &e,
                  const entrants::RuleFile &file, const QString *digest = nullptr);

// The rule an entry names (a sub-list by its file name only).
entrants::EligibilityRule ruleOf(const ClassEntry &entry);

// The rule in words, as the hall saw it.
QString ruleWords(const ClassEntry &entry);

// The entrants `entry`'s rule admits over `list`, its file taken from `files` (by digest). False,
// with why, when the file is not at hand; `recomputed` is then untouched.
bool admittedBy(const ClassEntry &entry, const entrants::EntrantList &list, const std::map<QString, QByteArray> &files,
                entrants::Eligibility &recomputed, QString *why);

} // namespace audit
