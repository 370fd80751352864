#pragma once
// Entrant lists taken from spreadsheets and CSV files: the first sheet of an .xlsx or .xls file,
// or a CSV file, read into a table of cell texts, from which chosen columns become list lines.
// No widgets: the entrant list dialog shows the result and writes the list file.
#include "entrants/ListColumns.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace sheetimport
{

// The cells of one sheet as text, row by row; rows may differ in length. Every cell is one line
// of text, trimmed: line breaks and tabs inside a cell become blanks, so a cell never splits an
// entrant into two list lines.
struct Table {
    QVector<QStringList> rows;
    int columnCount() const;
    QString cell(int row, int column) const;
};

enum class Format { Unknown, Csv, Xlsx, Xls };
// By the file name's suffix, without regard to case.
Format formatOf(const QString &path);
// The filter of the open dialog for the formats above.
QString fileFilter();

// Reads the first sheet of `path` (by its suffix). False with a reason the user can act on when
// the file cannot be opened or is no such spreadsheet.
bool readTable(const QString &path, Table *out, QString *error);

bool readXlsx(const QString &path, Table *out, QString *error);
// .xls through gnumeric's ssconvert when it is installed (formula values, merged areas), else
// straight with FreeXL, which reads no formula results.
bool readXls(const QString &path, Table *out, QString *error);
bool readXlsDirect(const QString &path, Table *out, QString *error);
bool readCsvFile(const QString &path, Table *out, QString *error);

// CSV text: fields separated by commas; a field in double quotes may hold commas, line breaks
// and doubled quotes. A line break at the very end starts no further row.
Table parseCsv(const QString &text);
// The text of a CSV file: a byte-order mark decides (UTF-8, UTF-16); else valid UTF-8 is UTF-8;
// else GB18030, the code page that spreadsheet programs on Chinese systems write.
QString decodeCsv(const QByteArray &bytes);

// A cell as one line: trimmed, inner line breaks and tabs as blanks.
QString cellText(const QString &raw);
// A number the way a spreadsheet shows it: whole numbers without a decimal point or exponent
// (phone and staff numbers stay whole), others with up to 15 significant digits.
QString numberText(double v);

// "A", "B", …, "Z", "AA", … for column 0, 1, …
QString columnName(int column);
// Index of the column a cell reference such as "AB12" names, -1 when it names none.
int columnOfReference(const QString &reference);

// The first column holding any non-empty cell, -1 when the table is empty.
int firstNonEmptyColumn(const Table &table);

// Whether row 1 is a header row over the chosen columns: it has text without digits in every one
// of them, and at least one of those cells clearly is a title: a known title word (姓名, 工号,
// 部门, 手机, …, or Name, ID, Phone, … as a whole cell) or text over a column of numbers.
bool looksLikeHeader(const Table &table, const QList<int> &columns);

// The list lines: per row the chosen columns' cells, in the order given, joined with one blank;
// empty cells are left out, and rows with nothing in the chosen columns give no line.
// `skipFirstRow` leaves out a header row.
QStringList entrantLines(const Table &table, const QList<int> &columns, bool skipFirstRow);

// Every column of the sheet for the lines entrantLines() gives, one row per line in the same
// order: the line, then all the row's cells. The names are the header row's cells when
// `skipFirstRow`, the column letters where a header cell is empty or there is no header.
listcolumns::Columns keptColumns(const Table &table, const QList<int> &columns, bool skipFirstRow);

} // namespace sheetimport
