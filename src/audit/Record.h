#pragma once
// The records of a run's audit chain. Each record is stored as its exact text; its hash is the
// SHA-256 of that text (UTF-8), and every record carries the hash of the one before, so an edit,
// insertion, deletion or reordering anywhere breaks the chain. Nothing is edited in place:
// whatever changes a run later (a voided winner, a changed list, a deleted run) appends a record.
//
// Anchored runs (the chain begins with a descriptor) write every record in one canonical form,
// documented in docs/audit-format.md: compact JSON, keys in a fixed order per kind, strings with
// only '"', '\' and control characters escaped. A record whose text is not the canonical form of
// what it says is refused, so duplicate keys, extra keys and other spellings cannot hide anything.
// Runs drawn before anchoring (the chain begins with "start") keep their older records.
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace audit
{

enum class Kind {
    Descriptor, // what decides the run, fixed before anything random; the first is the commitment
    Public,     // the public value typed on the run window, sealed at the first start
    Stop,       // one stop: the rules it drew under and its winners
    Aborted,    // a stop whose winners could not be recorded; its number is used up
    Void,       // a winner was voided after the stop
    End,        // the run ended: reveals the seed
    Deleted,    // the run was deleted, cleared or closed with nothing drawn: reveals the seed
    Broken,     // the chain was found damaged when the run went on: where, and what was found
    // Older runs only:
    Start, // the run begins: its commitment (SHA-256 of the seed), the list's digest and count
    List,  // the entrant list changed between showings
};

QString kindName(Kind kind);

struct RecordWinner {
    qint64 line = -1;    // entrant index in the list
    QString text;        // the winner's entrant line, as recorded in the winner row
    bool preset = false; // placed from the preset-winners file rather than drawn by chance
    qint64 detail = -1;  // id of the winner row (w_rundetail)
};

struct ClassEntry {
    ClassEntry() = default;
    ClassEntry(int p, QString n, int t, int s) : pos(p), name(std::move(n)), total(t), screen(s) {}
    int pos = 0; // position in the class list, 0 = top
    QString name;
    int total = 0;
    int screen = 0; // winners per screen (ScreenNum)
    // The class's eligibility rule ("抽奖范围"); `rule` empty for the whole list, and then none of
    // the rest is written.
    QString rule;       // "in", "notin", "sublist"
    QString column;     // in, notin
    QStringList values; // in, notin
    QString sublist;    // sublist: the file's name, for people
    QString file;       // hex SHA-256 of the bytes the rule reads, "" for a plain list's words
    QString eligible;   // hex SHA-256 of the admitted indices (entrants::Eligibility::digest)
    qint64 count = 0;   // entrants admitted
    bool shown = true;  // the run window shows the rule under the class's name
    bool hasRule() const { return !rule.isEmpty(); }
    bool operator==(const ClassEntry &) const = default;
};

// The first record's "prev": no record comes before it.
QString genesisHash();

struct Record {
    Kind kind = Kind::Stop;
    int run = -1;
    QString prev; // hash of the record before, genesisHash() for the first
    QString time; // "YYYY-MM-DD HH:MM:SS", for people; nothing is checked against it

    // Descriptor
    QString version;
    int activity = 0;
    QString seedHash;
    QString listDigest; // also Start, List
    qint64 listCount = 0; // also Start, List
    QString presetDigest; // "" without a preset file
    std::vector<ClassEntry> classes;
    bool repeatWins = false; // also older Stop
    bool shown = true;       // the commitment is shown on the run window
    std::vector<qint64> drawn; // the drawn set on this list (ascending); also List
    // The activity's record before this run: the last record of the run opened before it in the
    // same activity, "" for the first. Absent (hasAfter false) in descriptors of older versions.
    QString after;
    bool hasAfter = false;

    // Public
    QString value;

    // Stop, Aborted
    int stop = 0; // 1, 2, ... within the run; an aborted stop uses its number up
    int classId = -1;
    QString className;
    int total = 0;
    int drawnInClass = 0; // "before"
    int screen = 0;
    std::vector<qint64> classPresets; // the class's presets in play (entrant indices, -1 for none)
    std::vector<qint64> taken;        // positions in classPresets, in the order used up
    qint64 excludedCount = 0;         // entrants named in the preset file, kept off the random fill
    std::vector<RecordWinner> winners;
    std::vector<qint64> abortedLines; // Aborted: the winners it would have had
    QString reason;                   // Aborted, Deleted

    // Void
    qint64 detail = -1;
    qint64 line = -1;
    QString text;

    // End, Deleted
    QString seed; // hex

    // Broken: record `at` (from 0) did not hold: `what` is "link" (its prev is not the hash of the
    // record before), "hash" (its stored hash is not the hash of its text) or "unreadable" (no
    // record); `expected` and `found` are the two hashes that differ ("" where there is none).
    qint64 at = -1;
    QString what;
    QString expected;
    QString found;

    // Older runs: Start's commitment, Stop's fresh value and its list of excluded entrants.
    QString commitment;
    QString fresh;
    std::vector<qint64> excluded;

    bool legacy = false; // read from (or written as) the older form
};

// The record's canonical text. Older kinds are written as the older form.
QString recordText(const Record &rec);
// Parses a record's text; false with a reason when it is no record. In an anchored chain
// (`legacy` false) a text that is not exactly the canonical form of what it holds is refused.
bool parseRecord(const QString &text, Record &out, QString *error, bool legacy = false);
// The lowercase hex SHA-256 of the record's text (UTF-8).
QString recordHash(const QString &text);

// The canonical JSON text of a string (with its quotes), as records write it.
QString jsonString(const QString &s);

} // namespace audit
