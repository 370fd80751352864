#pragma once
// An activity's runs form one chain: each new run's first descriptor names the last record of the
// run opened before it in the same activity (`after`), so deleting or rewriting an earlier run,
// or a run thrown away after its public value was typed, shows in every later run's check. And a
// run's own chain found damaged is not a dead end: the run goes on after a `broken` record that
// says where the chain did not hold, and the check names it.
#include "audit/Chain.h"

#include <QString>

#include <vector>

namespace store
{
class Query;
}

namespace audit
{

// The last record of the run opened last in `activity` (tab 1-6), "" when the activity has none
// with a record. Runs whose rows are gone belong to the activity their first record names.
bool activityTip(store::Query &qry, int activity, QString &hash, QString *error);

// The chains of the earlier runs a chain's first descriptor leads to, following `after` from run
// to run, newest first. A link that leads nowhere ends the walk: the check names it.
bool loadEarlier(store::Query &qry, int runId, const std::vector<StoredRecord> &records,
                 std::vector<std::vector<StoredRecord>> &out, QString *error);

// Where a chain's stored records do not hold: a record that is no record ("unreadable"), a stored
// hash that is not the hash of the text ("hash"), a link that is not the hash of the record
// before ("link").
struct ChainDamage {
    qint64 at = -1;
    QString what;
    QString expected;
    QString found;
    bool operator==(const ChainDamage &) const = default;
};
std::vector<ChainDamage> damageIn(const std::vector<StoredRecord> &records, const std::vector<ParsedRecord> &parsed);
// Whether a `broken` record after the damaged one says exactly this.
bool declared(const ChainDamage &d, const std::vector<ParsedRecord> &parsed);
// The record that says so, to append.
Record brokenRecord(const ChainDamage &d);

} // namespace audit
