#pragma once
// Everything a check of one run needs except the entrant list: read from the database, or from
// an audit export file, which holds the same and is written from it.
#include "audit/Chain.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace store
{
class Query;
}

namespace audit
{

// A winner row (w_rundetail) as stored.
struct DetailRow {
    qint64 id = -1;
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
    bool ended = false;
    QString commitment;
    QByteArray seed; // empty when not at hand
    std::vector<StoredRecord> records;
    bool haveRows = false; // the winner rows are at hand (a check of the database itself)
    std::vector<DetailRow> rows;
};

// The run's row, chain and winner rows. The seed is loaded as stored, also for a run in progress.
bool loadRunEvidence(store::Query &qry, int runId, RunEvidence &out, QString *error);

// The audit export: one self-contained JSON file. The seed is in it only once the run has ended.
QByteArray auditExportJson(const RunEvidence &ev);
bool readAuditExport(const QByteArray &json, RunEvidence &out, QString *error);

} // namespace audit
