#include "results/Export.h"

#include "platform/Ansi.h"
#include "results/Report.h"
#include "results/ResultGrid.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

#include <xlsxwriter.h>

namespace results
{
namespace
{

QString withExtension(const QString &chosen, const QString &ext)
{
    // Only the name's own extension counts: a dot in a folder name is no extension.
    if (QFileInfo(chosen).fileName().endsWith(ext, Qt::CaseInsensitive))
        return chosen;
    return chosen + ext;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QByteArray encoded(const QString &text, TextChoice choice)
{
    if (choice == TextChoice::Utf8)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return platform::toAnsi(text);
}

// Builds the workbook in `path`; the caller moves it into place only when this succeeded.
bool buildWorkbook(const QString &path, const ResultTable &table, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(name.constData());
    if (!wb) {
        setError(error, QStringLiteral("无法创建工作簿。"));
        return false;
    }
    const QByteArray sheetName = kSheetName.toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.constData());
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_error err = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    const auto put = [&](lxw_row_t r, lxw_col_t c, const QString &text, lxw_format *format = nullptr) {
        // An empty cell is simply left out, as setting empty text leaves a cell empty.
        if (err == LXW_NO_ERROR && !text.isEmpty())
            err = worksheet_write_string(ws, r, c, text.toUtf8().constData(), format);
    };
    lxw_row_t r = 0;
    if (ws) {
        for (const QString &line : table.heading) {
            put(r, 0, line, r == 0 ? bold : nullptr); // the title stands out
            ++r;
        }
        if (!table.heading.isEmpty())
            ++r;
        for (int c = 0; c < kResultColumns.size(); ++c)
            put(r, lxw_col_t(c), kResultColumns[c], bold);
        ++r;
        for (const ResultRow &row : table.rows) {
            const QStringList cells = resultCells(row);
            for (int c = 0; c < cells.size(); ++c)
                put(r, lxw_col_t(c), cells[c]);
            ++r;
        }
        // Wide enough to read the names and times without resizing first.
        const double widths[] = {6, 14, 10, 24, 30, 20, 26};
        for (int c = 0; c < int(std::size(widths)) && err == LXW_NO_ERROR; ++c)
            err = worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    }
    const lxw_error closeErr = workbook_close(wb); // frees the workbook in every case
    if (err == LXW_NO_ERROR)
        err = closeErr;
    if (err != LXW_NO_ERROR) {
        setError(error, QString::fromUtf8(lxw_strerror(err)));
        return false;
    }
    return true;
}

} // namespace

QString textExportName(const QString &chosen)
{
    return withExtension(chosen, QStringLiteral(".txt"));
}

QString auditExportName(const QString &chosen)
{
    return withExtension(chosen, QStringLiteral(".json"));
}

QString reportExportName(const QString &chosen)
{
    return withExtension(chosen, QStringLiteral(".pdf"));
}

QString sheetExportName(const QString &chosen, SheetChoice choice)
{
    const QString xlsx = QStringLiteral(".xlsx");
    if (choice == SheetChoice::Xlsx || QFileInfo(chosen).fileName().endsWith(xlsx, Qt::CaseInsensitive))
        return withExtension(chosen, xlsx);
    return withExtension(chosen, QStringLiteral(".xls"));
}

ResultTable resultTable(const RunReport &report)
{
    ResultTable out;
    if (!report.title.trimmed().isEmpty())
        out.heading << report.title.trimmed();
    if (!report.subtitle.trimmed().isEmpty())
        out.heading << report.subtitle.trimmed();
    if (!report.started.isEmpty())
        out.heading << QStringLiteral("开奖时间：") + report.started;
    for (const ReportClass &c : report.classes) {
        for (size_t k = 0; k < c.winners.size(); ++k) {
            const ReportWinner &w = c.winners[k];
            ResultRow row;
            row.number = w.order; // made a count below, once the rows are in order
            row.className = c.name;
            row.inClass = int(k) + 1;
            row.prize = c.prize;
            row.person = w.person;
            row.time = w.time;
            if (w.voided)
                row.voided =
                    w.voidTime.isEmpty() ? QStringLiteral("作废") : QStringLiteral("作废（%1）").arg(w.voidTime);
            out.rows.push_back(std::move(row));
        }
    }
    // The report goes class by class from the top prize; the files go as the draw went.
    std::stable_sort(out.rows.begin(), out.rows.end(),
                     [](const ResultRow &a, const ResultRow &b) { return a.number < b.number; });
    for (size_t i = 0; i < out.rows.size(); ++i)
        out.rows[i].number = int(i) + 1;
    return out;
}

QStringList resultCells(const ResultRow &row)
{
    return {QString::number(row.number),
            row.className,
            QString::number(row.inClass),
            row.prize,
            row.person,
            row.time,
            row.voided};
}

QByteArray textExport(const ResultTable &table, TextChoice choice)
{
    // A tab or line break inside a cell would break the row apart.
    const auto cell = [](QString text) {
        for (QChar &c : text) {
            if (c == '\t' || c == '\r' || c == '\n')
                c = ' ';
        }
        return text;
    };
    QString text;
    for (const QString &line : table.heading)
        text += cell(line) + QStringLiteral("\r\n");
    text += kResultColumns.join('\t') + QStringLiteral("\r\n");
    for (const ResultRow &row : table.rows) {
        QStringList cells = resultCells(row);
        for (QString &c : cells)
            c = cell(c);
        text += cells.join('\t') + QStringLiteral("\r\n");
    }
    return encoded(text, choice);
}

QByteArray textExport(const ResultGrid &grid, TextChoice choice)
{
    QString text;
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        const QString classCell = grid.cell(1, r);
        if (!classCell.isEmpty())
            text += QStringLiteral("======") + classCell + QStringLiteral(" ======\r\n");
        text += grid.cell(2, r) + QStringLiteral("\r\n");
    }
    return encoded(text, choice);
}

bool writeTextExport(const QString &fileName, const QByteArray &bytes, QString *error)
{
    QString reason;
    if (platform::writeFileAtomically(fileName, bytes, &reason))
        return true;
    setError(error, reason);
    return false;
}

bool writeSheetExport(const QString &fileName, const ResultTable &table, QString *error)
{
    // The library writes to a path of its own; build the workbook aside and move the finished
    // bytes into place, so a failure never leaves a partial file under the chosen name.
    QTemporaryDir work;
    if (!work.isValid()) {
        setError(error, work.errorString());
        return false;
    }
    const QString built = work.filePath(QStringLiteral("export.xlsx"));
    if (!buildWorkbook(built, table, error))
        return false;
    QFile f(built);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, f.errorString());
        return false;
    }
    QString reason;
    if (platform::writeFileAtomically(fileName, f.readAll(), &reason))
        return true;
    setError(error, reason);
    return false;
}

} // namespace results
