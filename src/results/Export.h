#pragma once
#include <QByteArray>
#include <QString>

namespace results
{

class ResultGrid;

// The code page first, as the program has always written; UTF-8 second, for Linux editors.
inline const QString kTextFilter = QStringLiteral("文本文件(*.txt)|*.txt|文本文件 UTF-8(*.txt)|*.txt");
enum class TextChoice { Ansi = 0, Utf8 = 1 }; // the filter's position in kTextFilter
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

// The text export of the grid: for each winner row a separator line "====== <class> ======"
// where the row starts a class, then the winner; every line ended by CR LF. In the ANSI code
// page, or in UTF-8 after a byte-order mark, which editors on Windows and Linux both recognise.
QByteArray textExport(const ResultGrid &grid, TextChoice choice = TextChoice::Ansi);

// Write the exports, replacing an existing file. A file that cannot be written is left as it
// was (or not created) and the reason comes back in `error`.
bool writeTextExport(const QString &fileName, const ResultGrid &grid, QString *error = nullptr,
                     TextChoice choice = TextChoice::Ansi);
// One worksheet "开奖结果"; grid row r goes to sheet row r, the class in column 1 (A) and the
// winner in column 2 (B), all as text.
bool writeSheetExport(const QString &fileName, const ResultGrid &grid, QString *error = nullptr);

} // namespace results
