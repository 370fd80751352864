#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace results
{

class ResultGrid;
struct RunReport;

// The complete list first, in the code page as the program has always written, then in UTF-8
// for Linux editors; last the older list grouped by class, for whoever still reads that form.
inline const QString kTextFilter =
    QStringLiteral("文本文件(*.txt)|*.txt|文本文件 UTF-8(*.txt)|*.txt|文本文件 按奖项分组的旧格式(*.txt)|*.txt");
enum class TextChoice { Ansi = 0, Utf8 = 1, Grouped = 2 }; // the filter's position in kTextFilter
// The workbook form first; the .xls name second for those who keep Excel 97 names. Both choices
// write the same Office Open XML workbook.
inline const QString kSheetFilter = QStringLiteral("Excel 工作簿(*.xlsx)|*.xlsx|Excel文件(*.xls)|*.xls");
enum class SheetChoice { Xlsx = 0, Xls = 1 }; // the filter's position in kSheetFilter
inline const QString kSheetName = QStringLiteral("开奖结果");

// The name an export writes to: the chosen name as it is when it already ends in the export's
// extension (in any letter case), otherwise the chosen name with the extension appended. For the
// spreadsheet the chosen filter gives the extension, and a name ending in .xlsx is always kept.
QString textExportName(const QString &chosen);
QString sheetExportName(const QString &chosen, SheetChoice choice);
inline const QString kAuditFilter = QStringLiteral("审计记录(*.json)|*.json");
QString auditExportName(const QString &chosen);
QString reportExportName(const QString &chosen); // .pdf

// One winner as the result files give it: a row that stands on its own, so the file can be
// sorted and filtered without losing who won what.
struct ResultRow {
    int number = 0; // in drawing order, from 1
    QString className;
    int inClass = 0; // within its class, from 1, as the signed report numbers it
    QString prize;   // the prize and its description, as the report gives them
    QString person;  // the winner's entrant line
    QString time;    // when the stop that drew it was recorded
    QString voided;  // "作废" with the time of the void; empty for a winner who stands
};

// What the result files hold: the activity's titles and the run's start above a table of every
// winner in drawing order, voided ones marked.
struct ResultTable {
    QStringList heading;
    std::vector<ResultRow> rows;
};
inline const QStringList kResultColumns = {
    QStringLiteral("序号"),   QStringLiteral("奖项"),     QStringLiteral("奖项内序号"), QStringLiteral("奖品"),
    QStringLiteral("中奖人"), QStringLiteral("抽出时间"), QStringLiteral("作废")};
ResultTable resultTable(const RunReport &report);
// A row's cells in the order of kResultColumns.
QStringList resultCells(const ResultRow &row);

// The complete text export: the heading lines, then a header line of kResultColumns and one line
// per winner, cells separated by tabs (a spreadsheet pastes them into columns); every line ended
// by CR LF. In the ANSI code page, or in UTF-8 after a byte-order mark (TextChoice::Utf8).
QByteArray textExport(const ResultTable &table, TextChoice choice = TextChoice::Ansi);
// The older text export of the grid, in the ANSI code page (in UTF-8 with TextChoice::Utf8): for
// each winner row a separator line "====== <class> ======" where the row starts a class, then
// the winner; every line ended by CR LF.
QByteArray textExport(const ResultGrid &grid, TextChoice choice = TextChoice::Ansi);

// Write the exports, replacing an existing file. A file that cannot be written is left as it
// was (or not created) and the reason comes back in `error`.
bool writeTextExport(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);
// One worksheet "开奖结果": the heading lines in column A, an empty row, the header row of
// kResultColumns and one row per winner, all as text.
bool writeSheetExport(const QString &fileName, const ResultTable &table, QString *error = nullptr);

} // namespace results
