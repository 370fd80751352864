/*
 * Database owns one sqlite3 handle, and Query borrows a pointer to it for running statements. A
 * Query turns its text into one or more SQLite statements through translateJet, binds the named
 * parameters kept in m_params and steps each statement. open() copies every row into memory, so
 * fields are read after the statement is finalized. A failure keeps its message and SQLite's
 * extended code, which lastCause turns into operator text. Transactions are plain statements on
 * the shared connection, so every Query on the same Database is inside the same one.
 */
#include "store/Query.h"


#include "store/JetSql.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace store {

Database::~Database()
{
    disconnect();
}

QString Database::dataSource(const QString &connectionString)
{
    // Captures up to the next ';' or the end: "Provider=x;Data Source = /a/b.db;Pwd=y" gives
    // "/a/b.db".
    static const QRegularExpression re("data\\s+source\\s*=\\s*([^;]*)", QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(connectionString);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

bool Database::connect(const QString &connectionString, QString *error)
{
    // Any earlier handle is closed first, so a failed connect leaves the object disconnected.
    disconnect();
    const QString path = dataSource(connectionString);
    // Rejects an empty path, a missing file and a folder, with the path in the message.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (error)
            *error = "database file not found: " + path;
        return false;
    }
    sqlite3 *db = nullptr;
    const QByteArray p = QFile::encodeName(path);
    // FULLMUTEX serializes all use of the handle across threads.
    if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        if (error)
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString("cannot open");
        // SQLite may hand back a handle even when the open fails, and it must be closed; closing
        // null does nothing.
        sqlite3_close(db);
        return false;
    }
    // Set before the first statement: a database that another program holds for a moment is
    // waited for, not taken for a broken one.
    sqlite3_busy_timeout(db, 5000);
    // A file that is no database fails here, before anything is written to it.
    char *msg = nullptr;
    if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, &msg) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(msg ? msg : "not a database");
        sqlite3_free(msg);
        sqlite3_close(db);
        return false;
    }
    // WAL keeps every committed stop on disk even if the process is killed a moment later.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    m_db = db;
    return true;
}

QString Database::writeProblem(const QString &folder) const
{
    if (!m_db)
        return {};
    // sqlite3_db_readonly gives 1 for read-only, 0 for writable and -1 for no such database, so
    // only 1 is reported here.
    if (sqlite3_db_readonly(m_db, "main") == 1)
        return QStringLiteral("数据库文件只能读取，不能写入");
    // The database needs its folder too (journal, lock and log files), and so do the program's
    // other files.
    QFile probe(folder + ".clwin-write-test");
    // The probe name is appended directly, so `folder` must end with a separator; the file is made
    // and removed again.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("程序文件夹不能写入");
    probe.close();
    probe.remove();
    return {};
}

namespace
{

QString sideFiles(const QString &dbPath, bool repair)
{
    // The three side files are checked in turn, and the first problem found is returned.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString path = dbPath + QLatin1String(suffix);
        const QFileInfo fi(path);
        // A dangling symlink does not "exist", yet it is still checked and reported, because it is
        // no regular file.
        if (!fi.exists() && !fi.isSymLink())
            continue;
        const QString name = fi.fileName();
        if (!fi.isFile())
            return QStringLiteral("数据库的附属文件“%1”不是普通文件，无法写入").arg(name);
        // Only a file of the effective user that lacks owner write is changed; whether that worked
        // is shown by the open below.
        if (repair && fi.ownerId() == uint(geteuid()) && !fi.permission(QFileDevice::WriteOwner))
            QFile::setPermissions(path, fi.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        QFile f(path);
        // ReadWrite without Truncate leaves the contents alone; the open itself is the test.
        if (!f.open(QIODevice::ReadWrite)) {
            const QString why = f.error() == QFileDevice::OpenError && !QFileInfo(path).isWritable()
                                    ? QStringLiteral("文件只读或属于其他用户")
                                    : f.errorString();
            return QStringLiteral("数据库的附属文件“%1”无法写入：%2").arg(name, why);
        }
    }
    return {};
}

} // namespace

QString Database::repairSideFiles(const QString &dbPath)
{
    return sideFiles(dbPath, true);
}

QString Database::sideFileProblem(const QString &dbPath)
{
    return sideFiles(dbPath, false);
}

QString Database::busyText() const
{
    const QString busy = QStringLiteral("数据库正被其他程序使用或无法写入");
    // sqlite3_db_filename gives an empty name for a temporary or in-memory database, so both null
    // and empty skip the side-file check.
    const char *file = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    const QString problem = file && *file ? sideFileProblem(QString::fromUtf8(file)) : QString();
    return problem.isEmpty() ? busy : busy + QStringLiteral("：") + problem;
}

void Database::disconnect()
{
    if (m_db) {
        // close_v2 puts off the real close until every statement on the handle is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Query::close()
{
    m_open = false;
    m_rows.clear();
    m_columns.clear();
    m_row = 0;
}

void Query::setSql(const QString &sql)
{
    // Parameters are cleared here, so they must be set after setSql, not before.
    close();
    m_sql = sql;
    m_params.clear();
}

void Query::setParam(const QString &name, const QVariant &value)
{
    // ":ID" and "id" land on the same key "id", as the binding loop looks them up.
    QString n = name.toLower();
    if (n.startsWith(':'))
        n.remove(0, 1);
    m_params.insert(n, value);
}

bool Query::open()
{
    return run(true);
}

bool Query::execSql()
{
    return run(false);
}

bool Query::run(bool wantRows)
{
    // Each run starts with no result and no error left from the one before.
    close();
    m_error.clear();
    m_errorCode = 0;
    if (!m_db || !m_db->connected()) {
        m_error = "not connected";
        return false;
    }
    sqlite3 *db = m_db->handle();
    const QStringList statements = translateJet(m_sql);
    const bool several = statements.size() > 1;
    // Only an ALTER with several columns translates to more than one statement, and those return
    // no rows.
    if (several && wantRows) {
        m_error = "statement returns no rows";
        return false;
    }
    // Several statements from one Jet statement form one all-or-nothing step.
    if (several && sqlite3_exec(db, "SAVEPOINT jetstep", nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(db));
        m_errorCode = sqlite3_extended_errcode(db);
        return false;
    }
    // The extended code is read before the rollback statements run, so it is the failing call's
    // code; rows already gathered are dropped.
    auto fail = [&](const QString &why) {
        m_error = why;
        m_errorCode = sqlite3_extended_errcode(db);
        if (several) {
            sqlite3_exec(db, "ROLLBACK TO jetstep", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "RELEASE jetstep", nullptr, nullptr, nullptr);
        }
        close();
        return false;
    };

    for (const QString &text : statements) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK || !st) {
            // A null statement with SQLITE_OK means the text held no statement (only whitespace or
            // a comment).
            const QString why = st ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(st);
            return fail(why.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : why);
        }
        // Any text after the first statement except a lone ";" is refused, so "delete from a;
        // delete from b" fails as a whole.
        if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";") {
            sqlite3_finalize(st);
            return fail("only one statement may be run at a time");
        }
        const int nParams = sqlite3_bind_parameter_count(st);
        for (int i = 1; i <= nParams; ++i) {
            const char *pn = sqlite3_bind_parameter_name(st, i);
            if (!pn) {
                sqlite3_finalize(st);
                return fail("unnamed parameter");
            }
            // pn + 1 skips the prefix character (':', '@' or '$'), and lower-casing matches the
            // keys stored by setParam.
            const QString key = QString::fromUtf8(pn + 1).toLower();
            if (!m_params.contains(key)) {
                sqlite3_finalize(st);
                return fail("no value given for parameter " + key);
            }
            const QVariant v = m_params.value(key);
            int rc = SQLITE_OK;
            if (v.isNull()) {
                rc = sqlite3_bind_null(st, i);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                       v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Bool) {
                // Int, UInt, LongLong and Bool are bound as 64-bit integers, a Bool as 0 or 1;
                // every other type goes in as its text.
                rc = sqlite3_bind_int64(st, i, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(st, i, v.toDouble());
            } else {
                const QByteArray b = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, because b is destroyed at the end
                // of this block.
                rc = sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) {
                sqlite3_finalize(st);
                return fail(QString::fromUtf8(sqlite3_errmsg(db)));
            }
        }
        const int nCols = sqlite3_column_count(st);
        if (wantRows && nCols == 0) {
            sqlite3_finalize(st);
            return fail("statement returns no rows");
        }
        if (wantRows) {
            for (int c = 0; c < nCols; ++c) {
                const QString name = QString::fromUtf8(sqlite3_column_name(st, c)).toLower();
                // With duplicate names the first column wins: in "select a.id, b.id" the name "id"
                // gives index 0.
                if (!m_columns.contains(name))
                    m_columns.insert(name, c);
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // execSql still steps to SQLITE_DONE so the statement takes effect, throwing away any
            // rows.
            if (!wantRows)
                continue;
            QVector<QVariant> row(nCols);
            for (int c = 0; c < nCols; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: row[c] = QVariant(qlonglong(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: row[c] = QVariant(sqlite3_column_double(st, c)); break;
                // A null leaves the default QVariant, which the field readers give back as 0 or
                // empty text.
                case SQLITE_NULL: break;
                default:
                    // Text and blob columns alike are read as UTF-8 text, using the byte length
                    // SQLite reports.
                    row[c] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                               sqlite3_column_bytes(st, c));
                }
            }
            m_rows.append(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(st);
            return fail(why);
        }
        sqlite3_finalize(st);
    }
    // RELEASE keeps the savepoint's work: committed at once, or left in the outer transaction.
    if (several)
        sqlite3_exec(db, "RELEASE jetstep", nullptr, nullptr, nullptr);
    m_open = wantRows;
    m_row = 0;
    return true;
}

bool Query::hasField(const QString &name) const
{
    return m_columns.contains(name.toLower());
}

const QVariant *Query::field(const QString &name, bool *ok) const
{
    const auto it = m_columns.constFind(name.toLower());
    if (it == m_columns.constEnd()) {
        if (ok)
            *ok = false;
        return nullptr;
    }
    if (ok)
        *ok = true;
    // `ok` is true even with no current row, since the column exists; only the value pointer is
    // null.
    if (eof())
        return nullptr;
    return &m_rows[m_row][it.value()];
}

int Query::fieldInt(const QString &name, bool *ok) const
{
    const QVariant *v = field(name, ok);
    if (!v || v->isNull())
        return 0;
    // Text is trimmed and parsed: " 42 " gives 42, and "4x" gives 0.
    if (v->typeId() == QMetaType::QString) {
        bool conv = false;
        const int n = v->toString().trimmed().toInt(&conv);
        return conv ? n : 0;
    }
    // A 64-bit value from an edited file saturates rather than wrapping into a small or negative one.
    return int(std::clamp<qint64>(v->toLongLong(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString Query::fieldText(const QString &name, bool *ok) const
{
    const QVariant *v = field(name, ok);
    if (!v || v->isNull())
        return {};
    return v->toString();
}

bool Query::control(const char *sql)
{
    if (!m_db || !m_db->connected()) {
        m_error = "not connected";
        m_errorCode = SQLITE_CANTOPEN;
        return false;
    }
    if (sqlite3_exec(m_db->handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db->handle()));
    m_errorCode = sqlite3_extended_errcode(m_db->handle());
    return false;
}

bool Query::beginTransaction()
{
    // IMMEDIATE takes the write lock at once, so a busy database fails here, after the busy
    // timeout, not at a later write.
    return control("BEGIN IMMEDIATE");
}

bool Query::commit()
{
    return control("COMMIT");
}

QString Query::lastCause() const
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE (778) & 0xFF gives
    // 10, SQLITE_IOERR.
    switch (m_errorCode & 0xFF) {
    // A failure with no SQLite code, such as "not connected" from run, is shown in its own words.
    case SQLITE_OK:
        return m_error;
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满");
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件只读，无法写入");
    case SQLITE_IOERR:
        return QStringLiteral("磁盘读写出错");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被其他程序使用");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开数据库文件");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有写入数据库的权限");
    default:
        return QStringLiteral("数据库出错：") + m_error;
    }
}

bool Query::rollback()
{
    // No error is recorded here, and a failed rollback returns false just like having no
    // connection.
    return m_db && m_db->connected() &&
           sqlite3_exec(m_db->handle(), "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Query::inTransaction() const
{
    // SQLite leaves autocommit mode while a transaction is open, whether from BEGIN or from a
    // savepoint.
    return m_db && m_db->connected() && !sqlite3_get_autocommit(m_db->handle());
}

long long Query::lastInsertId() const
{
    // The rowid of the latest insert on the connection, from whichever Query sharing it did that
    // insert.
    return (m_db && m_db->connected()) ? sqlite3_last_insert_rowid(m_db->handle()) : 0;
}

} // namespace store
