#include "results/Export.h"

#include "platform/Ansi.h"
#include "results/ResultGrid.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// Builds the workbook in `path`; the caller moves it into place only when this succeeded.
bool buildWorkbook(const QString &path, const ResultGrid &grid, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new(name.constData());
    if (!wb) {
        setError(error, QStringLiteral("无法创建工作簿。"));
        return false;
    }
    const QByteArray sheetName = kSheetName.toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.constData());
    lxw_error err = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (int r = 1; ws && err == LXW_NO_ERROR && r < grid.gridRowCount(); ++r) {
        for (int c = 1; c <= 2 && err == LXW_NO_ERROR; ++c) {
            const QString text = grid.cell(c, r);
            // An empty cell is simply left out, as setting empty text leaves a cell empty.
            if (!text.isEmpty())
                err =
                    worksheet_write_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), text.toUtf8().constData(), nullptr);
        }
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

QByteArray textExport(const ResultGrid &grid, TextChoice choice)
{
    QString text;
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        const QString classCell = grid.cell(1, r);
        if (!classCell.isEmpty())
            text += QStringLiteral("======") + classCell + QStringLiteral(" ======\r\n");
        text += grid.cell(2, r) + QStringLiteral("\r\n");
    }
    if (choice == TextChoice::Utf8)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return platform::toAnsi(text);
}

bool writeTextExport(const QString &fileName, const ResultGrid &grid, QString *error, TextChoice choice)
{
    QString reason;
    if (platform::writeFileAtomically(fileName, textExport(grid, choice), &reason))
        return true;
    setError(error, reason);
    return false;
}

bool writeSheetExport(const QString &fileName, const ResultGrid &grid, QString *error)
{
    // The library writes to a path of its own; build the workbook aside and move the finished
    // bytes into place, so a failure never leaves a partial file under the chosen name.
    QTemporaryDir work;
    if (!work.isValid()) {
        setError(error, work.errorString());
        return false;
    }
    const QString built = work.filePath(QStringLiteral("export.xlsx"));
    if (!buildWorkbook(built, grid, error))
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
