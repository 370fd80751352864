#pragma once
// The check of a run's audit. It trusts nothing in the records that it can recompute: the
// commitment is the hash of the first descriptor, the list and preset file are found by their
// digests among the files given, the line count, drawn set, class counts, presets in play and
// exclusions are replayed from the files and the chain, and every winner is recomputed from the
// seed revealed at the end. It says one line per stop (OK, or what differs), and names every
// reservation (no public value, preset winners, voids, an unfinished or deleted run, ...).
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

// A file given to the check: an entrant list, a preset-winners file or a file a class rule read.
struct ListInput {
    QString name; // for messages: the file's path
    bool readable = false;
    QByteArray bytes;
};

// Reads a file for a check.
ListInput readListFile(const QString &path);

// What the audience photographed: prefixes (at least 8 hex digits) of commitments and of record
// hashes shown on the run window, the final one ("请拍下最终记录") above all. A run passes
// without reservation only when its commitment and its last record's hash were photographed.
struct Anchors {
    QStringList commitments;
    QStringList heads;
};
// A prefix as typed is usable: 8 to 64 hex digits.
bool isAnchorPrefix(const QString &text);

struct RunVerdict {
    enum class Status { Passed = 0, Failed = 1, Unreadable = 2, Reserved = 3 };
    Status status = Status::Passed;
    bool audited = true;       // false for a run drawn before draws were audited: nothing to check
    bool anchored = false;     // its chain begins with a descriptor
    int stops = 0;             // stop records checked
    int failedStops = 0;
    QString commitment;        // the run's commitment as recomputed
    QStringList lines;         // the report, stop by stop
    QStringList reservations;  // what passed but limits the claim, each named
    bool matchesCommitment = false; // a photographed commitment names this run
    QStringList headsFound;         // the photographed heads that are hashes of this run's records
                                    // or of the earlier runs of its activity it leads back to
    QStringList earlierCommitments; // the photographed commitments of those earlier runs
};

// `lists` and `presets`: the files at hand; each descriptor is checked against the one whose
// content digest it names.
RunVerdict verifyRun(const RunEvidence &ev, const std::vector<ListInput> &lists, const std::vector<ListInput> &presets,
                     const Anchors &anchors = {});

// The result of a check of several runs: the report lines and the exit code.
struct VerifyResult {
    // 0 every check passed, the run ended, a public value was sealed after the commitment and
    // every winner was drawn by chance; 1 a check failed; 2 unreadable input or wrong usage;
    // 3 consistent, with reservations named in the summary.
    enum class Outcome { Verified = 0, Failed = 1, ReadError = 2, Reserved = 3 };
    Outcome outcome = Outcome::Verified;
    QStringList lines;
};

// Every run (runId < 0) or one run of the database the query reads, deleted runs included; each
// run is checked against the entrant list file its activity names now and the preset file the
// program would read for it now.
VerifyResult verifyDatabase(store::Query &qry, int runId, const Anchors &anchors = {});
// An exported audit against the list and preset files given, and the files its classes' rules
// read (found by the SHA-256 of their bytes).
VerifyResult verifyExport(const QByteArray &auditJson, const std::vector<ListInput> &lists,
                          const std::vector<ListInput> &presets = {}, const Anchors &anchors = {},
                          const std::vector<ListInput> &rules = {});

} // namespace audit
