#pragma once
// Everything a check of one run needs except the entrant list and preset files: read from the
// database, or from an audit export file, which holds the same and is written from it.
#include "audit/Chain.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace store
{
class Query;
}

namespace audit
{

// A winner row (w_rundetail) as stored.
struct DetailRow {
    qint64 id = -1; // the number the run's records give it (winnerLabel): the row id unless moved
    int classId = -1;
    QString className;
    QString person;
    QString line; // personline as stored (text)
    bool voided = false; // a void of it is stored beside the rows (w_void)
};

struct RunEvidence {
    int runId = -1;
    int activity = 0;
    QString started; // btime
    bool rowPresent = false; // the run's w_run row is there (a check of the database)
    bool ended = false;      // its row says the run ended
    QString commitment;      // as its row keeps it
    QByteArray seed;         // as its row keeps it; empty when not at hand
    QString listDigestStored; // w_run.listdigest: written by every version that audits its runs
    std::vector<StoredRecord> records;
    // The activity's earlier runs the chain leads back to (its first descriptor's `after`, then
    // theirs), newest first: from the database, or as the export carries them.
    std::vector<std::vector<StoredRecord>> earlier;
    bool haveRows = false; // the winner rows are at hand (a check of the database itself)
    std::vector<DetailRow> rows;
    // The files the classes' rules read (a list's kept columns, a sub-list), by the SHA-256 of
    // their bytes: kept in the database with the run, or given beside an export.
    std::map<QString, QByteArray> ruleFiles;
};

// The run's row (when it is still there), chain, winner rows and the rule files its descriptors name.
bool loadRunEvidence(store::Query &qry, int runId, RunEvidence &out, QString *error);

// The audit export: one JSON file a person can read, each record on its own line as its exact
// text. The seed is in it only in the record that ends or deletes the run. `ruleFiles`: the names
// of the copies of the rule files written beside it (ruleFiles in the JSON only when some are).
QByteArray auditExportJson(const RunEvidence &ev, const QString &listFile = {}, const QString &presetFile = {},
                           const QStringList &ruleFiles = {});
// Reads an export; false (unreadable: exit 2) with a reason when it is no export, has duplicate
// keys, or a record is not a JSON object.
bool readAuditExport(const QByteArray &json, RunEvidence &out, QString *error);

// The top-level members of a JSON object as their exact source text, in order; false when the
// text is no object or a key repeats. `array` splits a JSON array the same way.
bool jsonMembers(const QByteArray &json, std::vector<std::pair<QString, QByteArray>> &out);
bool jsonElements(const QByteArray &json, std::vector<QByteArray> &out);

} // namespace audit
