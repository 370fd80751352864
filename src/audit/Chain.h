#pragma once
// A run's audit chain in the database: the seed and commitment in its w_run row, and its records
// in w_audit, one row per record in chain order. Errors travel as false plus a text.
#include "audit/Record.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace store
{
class Query;
}

namespace audit
{

struct StoredRecord {
    int seq = 0;
    QString text;
    QString hash; // as stored beside the text
};

// A stored record as parsed: an anchored chain is read strictly from its first descriptor on;
// an older chain (beginning with "start") in the older form until then.
struct ParsedRecord {
    bool ok = false;
    Record rec;
    QString error;
};
std::vector<ParsedRecord> parseChain(const std::vector<StoredRecord> &records);

// Where a run's chain stands: what the next record links to and continues from.
struct ChainHead {
    int nextSeq = 0;
    QString hash = genesisHash(); // of the last record
    int stops = 0;                // the last stop number used (aborted stops included)
    int retry = 0;                // the number of an aborted stop not yet drawn again, 0 for none
    QString listDigest;           // the list the run draws from now
    qint64 listCount = 0;
    bool started = false;         // a descriptor (or an older start) is there
    bool anchored = false;        // the chain begins with a descriptor
    bool sealed = false;          // the public value is sealed
    bool choice = false;          // a choice since the newest public value (a void, a later
                                  // descriptor) waits for a new value before the next stop
    bool ended = false;
    bool deleted = false;
    QString commitment;           // the hash of the first descriptor, for an anchored chain
    QString after;                // the activity's record before the run, as the first descriptor names it
    bool hasAfter = false;        // the first descriptor names one ("" for an activity's first run)
    int run = -1;                 // the run number every record carries: the first record's. A run
                                  // moved to another database keeps it while its row id changes.
};

// The run's seed and its commitment, written into its w_run row.
bool saveRunSecret(store::Query &qry, int runId, const QByteArray &seed, const QString &commitment, QString *error);
// The run's seed (empty when it has none or it is not 32 bytes of hex) and commitment.
bool readRunSecret(store::Query &qry, int runId, QByteArray &seed, QString &commitment, QString *error);

bool readChain(store::Query &qry, int runId, std::vector<StoredRecord> &out, QString *error);
// The head after these records; records that do not parse are skipped (the verifier names them).
ChainHead headOf(const std::vector<StoredRecord> &records);
bool readHead(store::Query &qry, int runId, ChainHead &head, QString *error);

// Appends `rec` to the run's chain after `head`: sets its run (the chain's own number, or `runId`
// for a first record) and prev, writes the row and moves
// `head` on. Runs no transaction of its own: call it inside the transaction that writes what the
// record covers, and keep a copy of the head to go back to if that transaction fails.
bool appendRecord(store::Query &qry, int runId, ChainHead &head, Record &rec, QString *error);

// Appends a "deleted" record to the run's chain, revealing its seed (read from its w_run row,
// which must still be there): the run was deleted in the results viewer (`reason` "viewer"),
// cleared on the main window ("clear") or closed with nothing drawn ("empty"). Nothing when the
// run has no chain or says so already. Call it before the run's row goes.
bool appendDeleted(store::Query &qry, int runId, const QString &reason, QString *error);

// Appends a record that voids the winner row `detailId` of the run, naming its line and text as
// they are now, and the winner by the number the chain knows it by (winnerLabel). Call it in the same transaction that marks or removes the winner.
bool appendVoid(store::Query &qry, int runId, qint64 detailId, QString *error);

// The number a winner row goes by in its run's records: the row id, or for a row moved from
// another database the id it had there (w_rundetail.auditid), which its records name.
qint64 winnerLabel(qint64 rowId, const QString &auditId);

} // namespace audit
