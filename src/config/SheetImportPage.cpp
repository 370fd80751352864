/*
 * Builds the page's widgets and keeps its list lines in step with them. load reads a file into
 * m_table, fills the column list with one checkable item per column, guesses the header choice,
 * then calls update. update rebuilds m_lines from the ticked columns and the header choice,
 * refills the preview and the count, and emits linesChanged. While load and reset set the controls
 * themselves, m_filling is raised so their signals do not start updates midway; load runs a single
 * update at its end, and reset emits nothing.
 */
#include "config/SheetImportPage.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace sheetimport;

SheetImportPage::SheetImportPage(QWidget *parent) : QWidget(parent)
{
    setObjectName("tsSheet");
    edtSheet = new QLineEdit(this);
    edtSheet->setObjectName("edtSheet");
    edtSheet->setReadOnly(true);
    // The filter in eventFilter turns a double click on this read-only field into chooseRequested,
    // the same request the button makes.
    edtSheet->installEventFilter(this);
    btnSheet = new QToolButton(this);
    btnSheet->setObjectName("btnSheet");
    btnSheet->setText(QStringLiteral("..."));
    btnSheet->setToolTip(QStringLiteral("选择Excel表格或CSV文件"));
    btnSheet->setAccessibleName(btnSheet->toolTip());
    auto *lblSheet = new QLabel(QStringLiteral("表格文件："), this);
    lblSheet->setBuddy(edtSheet);
    edtSheet->setAccessibleName(lblSheet->text());

    auto *lblColumns = new QLabel(QStringLiteral("名单取自这些列（选多列时用空格连接，如姓名和部门）："), this);
    lblColumns->setWordWrap(true);
    lstColumns = new QListWidget(this);
    lstColumns->setObjectName("lstColumns");
    lstColumns->setAccessibleName(lblColumns->text());
    lstColumns->setFixedHeight(96);
    lblColumns->setBuddy(lstColumns);
    cbHeader = new QCheckBox(QStringLiteral("第一行是标题，不导入"), this);
    cbHeader->setObjectName("cbHeader");
    cbHeader->setAccessibleName(cbHeader->text());

    memSheet = new QPlainTextEdit(this);
    memSheet->setObjectName("memSheet");
    memSheet->setAccessibleName(QStringLiteral("导入的名单"));
    memSheet->setReadOnly(true);
    memSheet->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The preview gets the same grey base as the file page's preview in the entrant list dialog.
    QPalette grey = memSheet->palette();
    grey.setColor(QPalette::Base, QColor(0xd4, 0xd0, 0xc8));
    memSheet->setPalette(grey);
    lblSheetInfo = new QLabel(this);
    lblSheetInfo->setObjectName("lblSheetInfo");
    lblSheetInfo->setWordWrap(true);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lblSheet);
    fileRow->addWidget(edtSheet, 1);
    fileRow->addWidget(btnSheet);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(lblColumns);
    layout->addWidget(lstColumns);
    layout->addWidget(cbHeader);
    layout->addWidget(memSheet, 1);
    layout->addWidget(lblSheetInfo);

    // The button only asks for a file; the owner opens the file dialog and calls load.
    connect(btnSheet, &QToolButton::clicked, this, &SheetImportPage::chooseRequested);
    // fillColumns ticks an item while load runs, which fires itemChanged; the m_filling check
    // keeps that from rebuilding the lines before the header choice is set.
    connect(lstColumns, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            update();
    });
    connect(cbHeader, &QCheckBox::toggled, this, [this] {
        if (!m_filling)
            update();
    });
}

void SheetImportPage::reset()
{
    // Without m_filling, clearing the list and unticking the header would call update on the
    // emptied table and emit linesChanged.
    m_filling = true;
    m_path.clear();
    m_table = Table();
    m_lines.clear();
    edtSheet->clear();
    lstColumns->clear();
    cbHeader->setChecked(false);
    memSheet->clear();
    lblSheetInfo->clear();
    m_filling = false;
}

bool SheetImportPage::load(const QString &path, QString *error)
{
    // The table is read into a local first, so a failed read leaves m_path, m_table and the
    // controls as they were.
    Table table;
    if (!readTable(path, &table, error))
        return false;
    m_path = path;
    m_table = std::move(table);
    m_filling = true;
    edtSheet->setText(path);
    // fillColumns must run before the header guess, because chosenColumns reads the tick it sets
    // on the first non-empty column.
    fillColumns(firstNonEmptyColumn(m_table));
    // A header row is found for the organiser, who can still untick it.
    cbHeader->setChecked(looksLikeHeader(m_table, chosenColumns()));
    m_filling = false;
    update();
    return true;
}

// Item i stands for column i, which chosenColumns relies on. Each caption is the column's name
// plus a sample cut to 20 characters: a 25-character cell shows its first 20 followed by "…".
void SheetImportPage::fillColumns(int checkedColumn)
{
    lstColumns->clear();
    const int columns = m_table.columnCount();
    for (int c = 0; c < columns; ++c) {
        // The first non-empty cell tells the operator what the column holds.
        QString sample;
        // Rows are scanned from the top, so the sample may be the header cell itself; a column
        // with no non-empty cell gets the "（空）" caption.
        for (int r = 0; r < m_table.rows.size() && sample.isEmpty(); ++r)
            sample = m_table.cell(r, c);
        if (sample.size() > 20)
            sample = sample.left(20) + QStringLiteral("…");
        const QString caption = sample.isEmpty() ? QStringLiteral("%1列（空）").arg(columnName(c))
                                                 : QStringLiteral("%1列：%2").arg(columnName(c), sample);
        auto *item = new QListWidgetItem(caption, lstColumns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(c == checkedColumn ? Qt::Checked : Qt::Unchecked);
    }
}

// Returns ticked column indexes in ascending order, or an empty list when none is ticked.
QList<int> SheetImportPage::chosenColumns() const
{
    QList<int> out;
    for (int c = 0; c < lstColumns->count(); ++c) {
        if (lstColumns->item(c)->checkState() == Qt::Checked)
            out << c;
    }
    return out;
}

listcolumns::Columns SheetImportPage::columns() const
{
    // Uses the same columns and header flag as update, so the kept columns line up with lines().
    return keptColumns(m_table, chosenColumns(), cbHeader->isChecked());
}

void SheetImportPage::update()
{
    // m_lines holds every line; only the first kPreviewLines reach the preview. With 350 lines the
    // preview shows 200 and the label reads "共350人，这里只显示前200行".
    m_lines = entrantLines(m_table, chosenColumns(), cbHeader->isChecked());
    memSheet->setPlainText(m_lines.mid(0, kPreviewLines).join('\n'));
    if (chosenColumns().isEmpty())
        lblSheetInfo->setText(QStringLiteral("请至少选择一列。"));
    else if (m_lines.size() > kPreviewLines)
        lblSheetInfo->setText(QStringLiteral("共%1人，这里只显示前%2行").arg(m_lines.size()).arg(kPreviewLines));
    else
        lblSheetInfo->setText(QStringLiteral("共%1人").arg(m_lines.size()));
    // Emitted in all three cases, including when no column is ticked.
    emit linesChanged();
}

bool SheetImportPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtSheet && event->type() == QEvent::MouseButtonDblClick) {
        emit chooseRequested();
        // The double click is consumed, so the line edit does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
