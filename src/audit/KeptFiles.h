#pragma once
// The files a run's descriptors name, kept in the database (w_auditfile) under the SHA-256 of the
// bytes kept: preset files as their content digests cover them (the kept lines, each ended by one
// LF), and the files class rules read, as they were. A preset file switched mid-run (F6) is
// overwritten in the program folder, yet the draws before the switch were made with it; the
// audit export carries it from here.
#include <QByteArray>
#include <QString>

#include <vector>

namespace store
{
class Query;
}

namespace audit
{

// Keeps `lines` under `digest` unless a file of that digest is kept already. Runs no transaction
// of its own: call it in the one that writes the descriptor.
bool keepFile(store::Query &qry, const QString &digest, const std::vector<QByteArray> &lines, QString *error);
// Keeps a rule's file (a list's kept columns, a class's sub-list) as it is, under its SHA-256
// (ClassRule.h fileDigest). Like keepFile, inside the caller's transaction.
bool keepBytes(store::Query &qry, const QString &digest, const QByteArray &bytes, QString *error);
// The bytes kept under `digest`; false when none are.
bool keptFile(store::Query &qry, const QString &digest, QByteArray &bytes);

} // namespace audit
