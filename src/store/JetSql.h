#pragma once
#include <QString>
#include <QStringList>

namespace store {

// Turns a statement of the Jet SQL dialect into one or more SQLite statements:
//   select top N ... [order by ...]      -> select ... limit N
//   Long / long                          -> INTEGER that refuses text which is no number
//   text(n) / text / memo                -> TEXT
//   counter                              -> INTEGER PRIMARY KEY AUTOINCREMENT
//   ALTER TABLE t add COLUMN a T1,b T2   -> one ALTER per column (the caller runs them as one step)
//   create table t(a T1,b T2)            -> CREATE TABLE with the column types above
// Named parameters (:name) and everything else pass through unchanged.
QStringList translateJet(const QString &jet);

} // namespace store
