#pragma once
#include <QString>

namespace store {

class Query;

// Runs a composed statement on the query object: `execute` true runs it as a command, false
// opens it for reading. A failure writes ERRSQL/<YYYYMMDDHHMMSS>.txt in the program folder (the
// statement text and CR LF, ANSI code page) and returns false; nothing is shown.
bool runSql(Query &qry, const QString &sql, bool execute);

// Writes a failure (a statement and why it failed) into ERRSQL as a failed runSql() does.
void logFailure(const QString &text);

// Local time as "YYYY-MM-DD HH:MM:SS".
QString timestampText();

} // namespace store
