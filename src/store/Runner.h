#pragma once
#include <QString>

namespace store {

class Query;

// Runs a composed statement on the query object: `execute` true runs it as a command, false
// opens it for reading. A failure writes ERRSQL/<YYYYMMDDHHMMSS>.txt in the program folder (the
// statement text and CR LF, ANSI code page) and returns false; nothing is shown.
bool runSql(Query &qry, const QString &sql, bool execute);

// Writes a failure (a statement and why it failed) into ERRSQL as a failed runSql() does. An
// entry that cannot be written (a full disk) goes to standard error, and is kept to be written
// before the next entry or by retryLog(); it never leaves an empty file behind.
void logFailure(const QString &text);

// Writes the entries that could not be written before, where there is room now.
void retryLog();

// Local time as "YYYY-MM-DD HH:MM:SS".
QString timestampText();

} // namespace store
