#pragma once
// The records of a run's audit chain. Each record is stored as its exact text (compact JSON);
// its hash is the SHA-256 of that text, and every record carries the hash of the one before, so
// an edit, insertion, deletion or reordering anywhere breaks the chain. Nothing is edited in
// place: whatever changes a run later (a voided winner, a changed entrant list) appends a record.
#include <QString>

#include <vector>

namespace audit
{

enum class Kind {
    Start, // the run begins: its commitment, the list's digest and line count
    Stop,  // one stop: its fresh value, the rules it drew under and its winners
    List,  // the entrant list changed between showings: the new digest and the drawn set on it
    Void,  // a winner was voided after the stop
    End,   // the run ended; only voids may follow
};

QString kindName(Kind kind);

struct RecordWinner {
    qint64 line = -1;    // entrant index in the list
    QString text;        // the winner's entrant line, as recorded in the winner row
    bool preset = false; // placed from the preset-winners file rather than drawn by chance
    qint64 detail = -1;  // id of the winner row (w_rundetail)
};

// The first record's "prev": no record comes before it.
QString genesisHash();

struct Record {
    Kind kind = Kind::Stop;
    int run = -1;
    QString prev; // hash of the record before, genesisHash() for the first
    QString time; // "YYYY-MM-DD HH:MM:SS", for people; nothing is checked against it

    // Start
    int activity = 0;
    QString commitment;
    // Start, List
    QString listDigest;
    qint64 listCount = 0;
    // List: the drawn set matched onto the new list (ascending entrant indices)
    std::vector<qint64> drawn;

    // Stop
    int stop = 0; // 1, 2, ... within the run
    int classId = -1;
    QString className;
    QString fresh; // hex of the stop's 32 fresh bytes
    bool repeatWins = false;
    int total = 0;
    int drawnInClass = 0;
    int screen = 0; // the screen size
    std::vector<qint64> classPresets; // the class's presets in play (entrant indices, -1 for none)
    std::vector<qint64> excluded;     // entrants kept off the random fill as named in the presets
    std::vector<RecordWinner> winners;

    // Void
    qint64 detail = -1;
    qint64 line = -1;
    QString text;
};

// The record's text: compact JSON, keys in a fixed order.
QString recordText(const Record &rec);
// Parses a record's text; false with a reason when it is no record.
bool parseRecord(const QString &text, Record &out, QString *error);
// The lowercase hex SHA-256 of the record's text (UTF-8).
QString recordHash(const QString &text);

} // namespace audit
