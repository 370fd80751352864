/*
 * RunsStore adds rows straight to the w_run and w_Rundetail tables of a testutil::TempStore and
 * reuses its one query object, so each helper closes that query before setting new SQL.
 * readWorkbook has ssconvert write one CSV file per sheet into a temporary folder. parseCsv then
 * turns each file into rows of cells, keyed by the sheet name taken from the file name. Its checks
 * are EXPECTs, so a failed conversion is reported and an empty or partial map comes back.
 */
#pragma once
// A store with draw runs and winner records put in by the test, and a reader for written
// spreadsheets that goes through gnumeric's converter.
#include "TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace resultstest
{

// One winner record; addWinners writes personline as 0 for each one.
struct Winner {
    int classId;
    QString className;
    QString person;
};

struct RunsStore : testutil::TempStore {
    // Inserts a run with curclass -1 and curbingonum 0 and returns the new row id as the run id.
    int addRun(int activity, const QString &btime)
    {
        qry.close();
        qry.setSql("insert into w_run(bingoid,btime,curclass,curbingonum) values(:bingoid,:btime,-1,0)");
        qry.setParam("bingoid", activity);
        qry.setParam("btime", btime);
        EXPECT_TRUE(qry.execSql()) << qry.lastError().toStdString();
        return int(qry.lastInsertId());
    }
    // Winner records in the order they were drawn.
    void addWinners(int runId, const QVector<Winner> &winners)
    {
        for (const Winner &w : winners) {
            qry.close();
            qry.setSql("insert into w_Rundetail(runid,classid,classname,bingoperson,personline) "
                       "values(:runid,:classid,:classname,:bingoperson,0)");
            qry.setParam("runid", runId);
            qry.setParam("classid", w.classId);
            qry.setParam("classname", w.className);
            qry.setParam("bingoperson", w.person);
            EXPECT_TRUE(qry.execSql()) << qry.lastError().toStdString();
        }
    }
    // `count` winners of ten classes, drawn from the lowest class up, in one statement.
    void addManyWinners(int runId, int count)
    {
        // The class id is 9-(i*10/count) in integer arithmetic. For count 20, i 0 and 1 give class
        // 9 and i 18 and 19 give class 0, two winners each. Class names are built from the id, and
        // personline is set to i.
        const QString sql = QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<%1) "
                                    "INSERT INTO w_rundetail(runid,classid,classname,bingoperson,personline) "
                                    "SELECT %2, 9-(i*10/%1), '奖项'||(9-(i*10/%1)), '中奖者'||i, i FROM n")
                                .arg(count)
                                .arg(runId);
        char *err = nullptr;
        // The err text is only filled on failure; sqlite3_free accepts the null left on success.
        EXPECT_EQ(sqlite3_exec(db.handle(), sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << err;
        sqlite3_free(err);
    }
    // The query must return a column named c; the value of c in its first row is returned.
    int count(const QString &sql)
    {
        qry.close();
        qry.setSql(sql);
        EXPECT_TRUE(qry.open()) << sql.toStdString();
        const int c = qry.fieldInt("c");
        qry.close();
        return c;
    }
};

// The sheets of a workbook as gnumeric reads it: sheet name -> rows of cells.
using Sheets = QMap<QString, QVector<QStringList>>;

// A quote switches a cell into quoted mode, where a doubled quote gives one quote and commas, CR
// and LF are kept. Outside quotes, a comma ends a cell, LF ends a row and CR is dropped, so
// a,"x""y" gives the cells a and x"y.
inline QVector<QStringList> parseCsv(const QString &text)
{
    QVector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << cell;
            cell.clear();
        } else if (c == '\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    // A last line without a line break still becomes a row. Text ending in LF adds none, and empty
    // text gives no rows.
    if (!cell.isEmpty() || !row.isEmpty())
        rows << (row << cell);
    return rows;
}

inline Sheets readWorkbook(const QString &path)
{
    QTemporaryDir out;
    QProcess p;
    p.start("ssconvert", {"-S", path, out.filePath("sheet-%s.csv")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    Sheets sheets;
    for (const QString &name : QDir(out.path()).entryList({"sheet-*.csv"}, QDir::Files)) {
        // mid(6, size-10) drops the six characters of sheet- and the four of .csv, so
        // sheet-开奖结果.csv gives 开奖结果.
        const QString sheet = name.mid(6, name.size() - 10);
        sheets[sheet] = parseCsv(QString::fromUtf8(testutil::readFile(out.filePath(name))));
    }
    return sheets;
}

} // namespace resultstest
