#pragma once
// The check of a run's audit: the commitment against the seed, the list against its digest, the
// chain of records, the winner rows against the records, and every winner recomputed. It says one
// line per stop (OK, or what differs), so an organiser can show exactly where a record fails.
#include "audit/Evidence.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace store
{
class Query;
}

namespace audit
{

struct ListInput {
    QString name; // for messages: the file's path
    bool readable = false;
    QByteArray bytes;
};

// Reads a list file for a check.
ListInput readListFile(const QString &path);

struct RunVerdict {
    bool ok = true;       // everything checked verifies
    bool audited = true;  // false for a run drawn before draws were audited: nothing to check
    int stops = 0;        // stop records checked
    int failedStops = 0;
    QStringList lines;    // the report, stop by stop
};

// `lists`: the entrant list files at hand; each stop is checked against the one whose digest is
// that of the list it was drawn from.
RunVerdict verifyRun(const RunEvidence &ev, const std::vector<ListInput> &lists);

// The result of a check of several runs: the report lines, each run's verdict, and the summary.
struct VerifyResult {
    enum class Outcome { Verified = 0, Failed = 1, ReadError = 2 };
    Outcome outcome = Outcome::Verified;
    QStringList lines;
};

// Every run (runId < 0) or one run of the database the query reads; each run's list is the
// entrant list file its activity names now.
VerifyResult verifyDatabase(store::Query &qry, int runId);
// An exported audit against one or more list files (more when the list changed during the run).
VerifyResult verifyExport(const QByteArray &auditJson, const std::vector<ListInput> &lists);

} // namespace audit
