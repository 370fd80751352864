#pragma once
#include <QString>

namespace store {

class Database;
class Query;

inline constexpr const char *kConnectionTemplate =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=[DBFILE];Jet OLEDB:Database Password=\"qh47tzkwbe\";";
inline constexpr const char *kConnectErrorText =
    "数据连接错误。请点\"关于\"按钮查看我们联系方式。与我们联系解决问题！";

// The connection string for a database file: the template with every [DBFILE] replaced.
QString connectionString(const QString &dbFile);

// Copies ini.mdb to win.mdb in the program folder when win.mdb is missing; never overwrites.
void ensureWorkingDatabase();

// Connects `db` to win.mdb of the program folder. Returns false when that fails.
bool connectWorkingDatabase(Database &db);

// The upgrade steps: each probe is opened through the runner, and only when it fails are
// the step's statements executed.
void upgradeSchema(Query &qry);

} // namespace store
