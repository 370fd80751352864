#pragma once
#include "entrants/SheetImport.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolButton;

// The entrant list dialog's page "从表格导入": an .xlsx, .xls or .csv file, the columns that make
// up a line (the first non-empty one unless the operator chooses others; several are joined with
// a blank), whether the first row is a header, and a preview with the count.
class SheetImportPage : public QWidget
{
    Q_OBJECT
public:
    explicit SheetImportPage(QWidget *parent = nullptr);

    // Forgets the file: the page is empty again.
    void reset();
    // Reads `path` into the page. False, with the page unchanged, when it cannot be read.
    bool load(const QString &path, QString *error);
    bool loaded() const { return !m_path.isEmpty(); }
    // The list lines from the chosen columns.
    const QStringList &lines() const { return m_lines; }
    QList<int> chosenColumns() const;
    // All the sheet's columns for those lines, to keep beside the list.
    listcolumns::Columns columns() const;

    QLineEdit *edtSheet = nullptr;
    QToolButton *btnSheet = nullptr;
    QListWidget *lstColumns = nullptr;
    QCheckBox *cbHeader = nullptr;
    QPlainTextEdit *memSheet = nullptr;
    QLabel *lblSheetInfo = nullptr;

    // Lines shown in the preview; the count covers all of them.
    static constexpr int kPreviewLines = 200;

signals:
    // The operator asked for a file (button or double click on the field).
    void chooseRequested();
    // The lines changed: another file, other columns or the header choice.
    void linesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillColumns(int checkedColumn);
    void update();

    QString m_path;
    sheetimport::Table m_table;
    QStringList m_lines;
    bool m_filling = false;
};
