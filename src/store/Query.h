#pragma once
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

struct sqlite3;

namespace store {

// The connection `db_tv`: one SQLite file reached through the connection string of the original
// (its `Data Source` names the file; the Jet password has no counterpart).
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Connects to the file named by `Data Source` of the connection string. Fails, without
    // touching the file, when it is missing or no SQLite database.
    bool connect(const QString &connectionString, QString *error = nullptr);
    void disconnect();
    bool connected() const { return m_db != nullptr; }
    // Why nothing could be saved here: the database file or the program folder `folder` cannot be
    // written. Empty when both can (or when not connected).
    QString writeProblem(const QString &folder) const;
    sqlite3 *handle() const { return m_db; }

    // The side files SQLite keeps beside `dbPath` (-wal, -shm, -journal) are made with the
    // database file's permissions: one made while the file was read-only stays so after the file
    // was made writable again. Gives such a file of ours its owner's write permission back, before
    // connecting. Returns what is still wrong with one that cannot be written (which file, and
    // why), or empty.
    static QString repairSideFiles(const QString &dbPath);
    // What is wrong with a side file beside `dbPath` that cannot be written, changing nothing.
    static QString sideFileProblem(const QString &dbPath);
    // The text for a write that the database refused: "数据库正被其他程序使用或无法写入", with the
    // side file's problem after it when one of them is the cause.
    QString busyText() const;

    // The value of `Data Source` in a connection string.
    static QString dataSource(const QString &connectionString);

private:
    sqlite3 *m_db = nullptr;
};

// The query object `qry`: one statement text, named parameters, at most one open result.
// Fields are found by name without regard to case; a null field reads as 0 or empty text, and
// with no current row every field reads as 0 or empty text.
class Query {
public:
    explicit Query(Database *db = nullptr) : m_db(db) {}
    void setDatabase(Database *db) { m_db = db; }
    Database *database() const { return m_db; }

    void close();
    // Replaces the statement text; parameters set before are dropped.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    // Named parameter `:name`, matched without regard to case.
    void setParam(const QString &name, const QVariant &value);

    // Runs the statement and keeps its rows, positioned on the first. False on any failure.
    bool open();
    // Runs the statement without a result. False on any failure.
    bool execSql();
    QString lastError() const { return m_error; }
    // The last failure in words the operator can act on, in Chinese ("磁盘已满" and the like).
    QString lastCause() const;

    bool isOpen() const { return m_open; }
    bool eof() const { return !m_open || m_row >= m_rows.size(); }
    void next() { if (m_row < m_rows.size()) ++m_row; }
    void first() { m_row = 0; }
    int recordCount() const { return m_open ? int(m_rows.size()) : 0; }

    bool hasField(const QString &name) const;
    // A name the result does not have is a failure: `ok` becomes false and 0 / empty comes back.
    int fieldInt(const QString &name, bool *ok = nullptr) const;
    QString fieldText(const QString &name, bool *ok = nullptr) const;

    // Transactions on the connection, so one stop's records land together or not at all.
    bool beginTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const;
    long long lastInsertId() const;

private:
    bool run(bool wantRows);
    bool control(const char *sql);
    const QVariant *field(const QString &name, bool *ok) const;

    Database *m_db = nullptr;
    QString m_sql;
    QHash<QString, QVariant> m_params; // lower-case name without the colon
    QString m_error;
    int m_errorCode = 0; // SQLite's extended result code of the last failure
    bool m_open = false;
    QHash<QString, int> m_columns; // lower-case name -> index
    QVector<QVector<QVariant>> m_rows;
    int m_row = 0;
};

// The database's busyText() for a write through `qry` that was refused.
inline QString busyText(const Query &qry)
{
    return qry.database() ? qry.database()->busyText() : QStringLiteral("数据库正被其他程序使用或无法写入");
}

} // namespace store
