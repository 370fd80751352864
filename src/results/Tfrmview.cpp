/*
 * Shows the draw runs of one activity and acts on the one chosen in the run list `cb`. The
 * constructor builds a two-row button strip, `cb` and the table `sg`, which displays the grid
 * owned by `m_viewer`. All reading, deleting and voiding goes through `m_viewer` and the shared
 * query, while the dialog only fills `cb` from the viewer's run list and puts the audit text in
 * the status bar. setActivity has to come before showRuns for voiding to be offered, because
 * showRuns decides whether btnVoid is visible. The sheet, report and print actions, and two of the
 * text choices, first load the chosen run's report through loadReport.
 */
#include "results/Tfrmview.h"

#include "platform/Dialogs.h"
#include "results/Export.h"
#include "results/ReportPages.h"
#include "store/Runner.h"
#include "run/Voiding.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

// Every strip button is made here. The object name lets tests find it, and autoDefault is off so
// that a focused button does not become the dialog's default and take Enter.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(caption);
    b->setAutoDefault(false);
    return b;
}

} // namespace

Tfrmview::Tfrmview(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmview");
    setWindowTitle(QStringLiteral("查看抽奖结果"));
    resize(781, 538);

    // Two rows: the exports, the report and 返回 above; the run list and what acts on the chosen
    // run below. In one row they would not fit a 1024-pixel screen.
    auto *strip = new QWidget(this);
    strip->setObjectName("pnlTop");
    strip->setFixedHeight(76);
    btnTxt = makeButton(strip, "btnTxt", QStringLiteral("导出为文本文件"));
    btnXls = makeButton(strip, "btnXls", QStringLiteral("导出为Excel文件"));
    btnAudit = makeButton(strip, "btnAudit", QStringLiteral("导出审计记录"));
    btnReport = makeButton(strip, "btnReport", QStringLiteral("导出报告"));
    btnReport->setToolTip(QStringLiteral("把所选的一轮抽奖写成 PDF 报告：各奖项的中奖者、承诺和签字栏"));
    btnPrint = makeButton(strip, "btnPrint", QStringLiteral("打印"));
    btnPrint->setToolTip(QStringLiteral("打印所选一轮抽奖的报告"));
    lblRun = new QLabel(QStringLiteral("选择开奖记录："), strip);
    lblRun->setObjectName("lblRun");
    cb = new QComboBox(strip);
    cb->setObjectName("cb");
    cb->setEditable(false);
    cb->setFixedWidth(199);
    // The closed list is narrow; its drop-down is widened to whole captions as it is filled.
    cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblRun->setBuddy(cb);
    btnDel = makeButton(strip, "btnDel", QStringLiteral("删除"));
    btnVoid = makeButton(strip, "btnVoid", QStringLiteral("作废重抽"));
    btnVoid->setToolTip(QStringLiteral("所选中奖者不在场时，作废其中奖资格，下次开奖在同一奖项重新抽取"));
    btnReturn = makeButton(strip, "btnReturn", QStringLiteral("返回"));

    auto *exportRow = new QHBoxLayout;
    exportRow->addWidget(btnTxt);
    exportRow->addWidget(btnXls);
    exportRow->addWidget(btnAudit);
    exportRow->addSpacing(12);
    exportRow->addWidget(btnReport);
    exportRow->addWidget(btnPrint);
    exportRow->addStretch();
    exportRow->addWidget(btnReturn);
    auto *runRow = new QHBoxLayout;
    runRow->addWidget(lblRun);
    runRow->addWidget(cb);
    runRow->addWidget(btnDel);
    runRow->addWidget(btnVoid);
    runRow->addStretch();
    auto *stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(6, 4, 6, 4);
    stripLayout->setSpacing(4);
    stripLayout->addLayout(exportRow);
    stripLayout->addLayout(runRow);
    // Tab goes row by row, as the rows read.
    setTabOrder(btnPrint, btnReturn);
    setTabOrder(btnReturn, cb);
    setTabOrder(cb, btnDel);
    setTabOrder(btnDel, btnVoid);

    sg = new QTableView(this);
    sg->setObjectName("sg");
    sg->setAccessibleName(results::kSheetName);
    // The model is a member of `m_viewer` and lives as long as the dialog, so every refresh of the
    // viewer shows up in `sg` without setting the model again.
    sg->setModel(&m_viewer.grid());
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setShowGrid(true);
    sg->setWordWrap(false);
    // Row numbers are not wanted; grid column 0 is the fixed empty column instead.
    sg->verticalHeader()->hide();
    // Fixed row heights keep a run of any size cheap to lay out.
    sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // For example, a font 13 pixels high gives rows of 19 pixels.
    sg->verticalHeader()->setDefaultSectionSize(sg->fontMetrics().height() + 6);
    QHeaderView *columns = sg->horizontalHeader();
    columns->setMinimumSectionSize(8);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // Only the empty column 0 is fixed; the user can resize the class and winner columns, and
    // ResultGrid::setRows keeps those widths when another run is shown.
    columns->setSectionResizeMode(0, QHeaderView::Fixed);
    columns->setStretchLastSection(false);
    sg->setColumnWidth(0, 20);
    sg->setColumnWidth(1, 154);
    sg->setColumnWidth(2, 473);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false); // the window's own grip sits in the corner
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip);
    // Stretch 1 gives the table all the height the strip and the status bar leave.
    layout->addWidget(sg, 1);
    layout->addWidget(StatusBar1);

    connect(btnTxt, &QPushButton::clicked, this, &Tfrmview::btnTxtClick);
    connect(btnXls, &QPushButton::clicked, this, &Tfrmview::btnXlsClick);
    connect(btnAudit, &QPushButton::clicked, this, &Tfrmview::btnAuditClick);
    connect(btnReport, &QPushButton::clicked, this, &Tfrmview::btnReportClick);
    connect(btnPrint, &QPushButton::clicked, this, &Tfrmview::btnPrintClick);
    connect(btnDel, &QPushButton::clicked, this, &Tfrmview::btnDelClick);
    connect(btnVoid, &QPushButton::clicked, this, &Tfrmview::btnVoidClick);
    // 返回 only closes the dialog.
    connect(btnReturn, &QPushButton::clicked, this, &QDialog::accept);
    // `activated` comes from the user's choice only, not from the list being refilled.
    connect(cb, &QComboBox::activated, this, &Tfrmview::cbChange);
}

// Only stored. It takes effect at the next showRuns, which decides btnVoid's visibility from it.
void Tfrmview::setActivity(ActivityModel *activity, std::function<void()> changed)
{
    m_activity = activity;
    m_activityChanged = std::move(changed);
}

// The query is stored and given to the viewer before FormActivate, because the list and every
// handler read through it. Centring matches the two frame centres: a dialog frame of 781×538 has
// its centre at (390, 268), so over a main window centred at (640, 400) it moves to (250, 132).
void Tfrmview::showRuns(QWidget *mainWindow, store::Query &qry, int activityId)
{
    m_qry = &qry;
    btnVoid->setVisible(m_activity != nullptr);
    m_viewer.setSource(&qry, activityId);
    FormActivate();
    if (mainWindow)
        move(mainWindow->frameGeometry().center() - QRect(QPoint(), frameSize()).center());
    Dialogs::execModal(this);
}

// Rereads the run list from the database, which chooses the newest run, then refills `cb` to
// match.
void Tfrmview::FormActivate()
{
    m_viewer.listRuns();
    fillRunList();
}

// Runs after every change to the viewer's list. `cb` items are added in the viewer's order, each
// with the run id as its data, so a `cb` index is also an index into `m_viewer.runs()`.
void Tfrmview::fillRunList()
{
    const QSignalBlocker block(cb);
    cb->clear();
    for (const results::RunItem &run : m_viewer.runs())
        cb->addItem(run.caption, run.id);
    // With no runs, selectedIndex is -1, which leaves `cb` without a current item.
    cb->setCurrentIndex(m_viewer.selectedIndex());
    fitRunListPopup();
    sg->scrollToTop();
    showAudit();
}

void Tfrmview::showAudit()
{
    // An empty audit text, with no run chosen or no commitment, clears the message.
    StatusBar1->showMessage(m_viewer.auditText());
}

void Tfrmview::fitRunListPopup()
{
    // Measured through the list's own item painter, whose margins differ between styles, plus
    // the popup's frame and a scroll bar for long lists.
    QAbstractItemView *list = cb->view();
    // On an empty list nothing is measured and only the frame and scroll bar count.
    const int widest = cb->count() > 0 ? list->sizeHintForColumn(0) : 0;
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // For example, a widest caption of 300 pixels, a 1-pixel frame and a 16-pixel scroll bar give
    // a minimum width of 318.
    list->setMinimumWidth(widest + 2 * list->frameWidth() + scrollBar);
}

// The index is the same in `cb` and in the viewer's list, because fillRunList fills `cb` in the
// viewer's order.
void Tfrmview::cbChange(int index)
{
    m_viewer.selectRun(index);
    sg->scrollToTop();
    showAudit();
}

// After a deletion, fillRunList leaves no run chosen: `cb` is blank and the grid is empty until
// the user picks another run.
void Tfrmview::btnDelClick()
{
    if (!m_viewer.hasSelection())
        return;
    if (!Dialogs::confirm(this, results::kDeleteQuestion))
        return;
    m_viewer.deleteSelected();
    fillRunList();
}

// The filter the user picked in the save dialog decides the content and the encoding.
void Tfrmview::btnTxtClick()
{
    if (!m_viewer.hasSelection())
        return;
    int filter = 0;
    const QString chosen = Dialogs::saveFileName(this, QString(), QString(), results::kTextFilter, {}, &filter);
    if (chosen.isEmpty())
        return;
    const QString fileName = results::textExportName(chosen);
    QByteArray bytes;
    // The grouped choice writes the export grid: the shown run without its voided winners, each
    // class named on its first remaining row, in ANSI. The other choices write the report's table,
    // in UTF-8 only for the Utf8 index and otherwise in ANSI.
    if (filter == int(results::TextChoice::Grouped)) {
        bytes = results::textExport(m_viewer.exportGrid(), results::TextChoice::Ansi);
    } else {
        results::RunReport report;
        if (!loadReport(report))
            return;
        bytes = results::textExport(results::resultTable(report), filter == int(results::TextChoice::Utf8)
                                                                      ? results::TextChoice::Utf8
                                                                      : results::TextChoice::Ansi);
    }
    QString reason;
    // Failure is only reported; the chosen run and the grid stay as they were.
    if (!results::writeTextExport(fileName, bytes, &reason))
        showExportError(fileName, reason);
}

// Only an exact Xls filter index gives .xls; any other index gives .xlsx. The report is loaded
// after the name is chosen, so a failed read stops before any file is written.
void Tfrmview::btnXlsClick()
{
    if (!m_viewer.hasSelection())
        return;
    int filter = 0;
    const QString chosen = Dialogs::saveFileName(this, QString(), QString(), results::kSheetFilter, {}, &filter);
    if (chosen.isEmpty())
        return;
    const QString fileName = results::sheetExportName(
        chosen, filter == int(results::SheetChoice::Xls) ? results::SheetChoice::Xls : results::SheetChoice::Xlsx);
    results::RunReport report;
    if (!loadReport(report))
        return;
    QString reason;
    if (!results::writeSheetExport(fileName, results::resultTable(report), &reason))
        showExportError(fileName, reason);
}

// The viewer writes the audit JSON and also copies the files it was drawn from next to it.
void Tfrmview::btnAuditClick()
{
    if (!m_viewer.hasSelection())
        return;
    const QString chosen = Dialogs::saveFileName(this, QString(), QString(), results::kAuditFilter);
    if (chosen.isEmpty())
        return;
    const QString fileName = results::auditExportName(chosen);
    QString reason;
    if (!m_viewer.exportAudit(fileName, &reason))
        showExportError(fileName, reason);
}

// Callers check that a run is chosen before this is called, so the id text is a real run id.
bool Tfrmview::loadReport(results::RunReport &report)
{
    QString reason;
    if (results::loadRunReport(*m_qry, m_viewer.selectedRunId().toInt(), store::timestampText(), report, &reason))
        return true;
    Dialogs::message(this, QString(), QStringLiteral("无法读取这一轮抽奖的记录。\r%1").arg(reason), Dialogs::Icon::Error);
    return false;
}

// Reading the report needs the query as well as a chosen run.
void Tfrmview::btnReportClick()
{
    if (!m_viewer.hasSelection() || !m_qry)
        return;
    results::RunReport report;
    if (!loadReport(report))
        return;
    saveReport(report);
}

// Shared by the report button and by the print fallback when no printer is installed; the run's
// own suggested file name is offered.
void Tfrmview::saveReport(const results::RunReport &report)
{
    const QString chosen =
        Dialogs::saveFileName(this, QString(), results::reportFileName(report), results::kReportFilter);
    if (chosen.isEmpty())
        return;
    const QString fileName = results::reportExportName(chosen);
    QString reason;
    if (!results::writeReportPdf(fileName, report, &reason))
        showExportError(fileName, reason);
}

void Tfrmview::btnPrintClick()
{
    if (!m_viewer.hasSelection() || !m_qry)
        return;
    results::RunReport report;
    if (!loadReport(report))
        return;
    // Without a printer the print dialog offers only a file, which it writes wherever it likes:
    // the organiser would think the report printed. Say so, and offer the report's own export.
    if (!Dialogs::printerInstalled()) {
        // Yes goes the same way as the report button; either answer ends the print attempt.
        if (Dialogs::message(this, QStringLiteral("提示"),
                             QStringLiteral("这台电脑没有安装打印机，无法打印。\r"
                                            "要把报告保存为PDF文件（同“导出报告”），以后再打印吗？"),
                             Dialogs::Icon::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            saveReport(report);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(results::reportFileName(report).chopped(4));
    results::prepareReportDevice(printer);
    // Cancelling the print dialog returns false, and nothing is painted.
    if (!Dialogs::print(this, printer))
        return;
    // A result of 0 from paintReport counts as nothing having been output.
    if (results::paintReport(report, printer) == 0) {
        Dialogs::message(this, QString(), QStringLiteral("打印没有完成：无法在所选的打印机上输出。"),
                         Dialogs::Icon::Error);
        return;
    }
    // "Print to file" chosen in the dialog: nothing went to paper.
    if (!printer.outputFileName().isEmpty())
        Dialogs::info(this, QStringLiteral("提示"),
                      QStringLiteral("报告没有送到打印机，而是保存成了PDF文件：\r") +
                          QDir::toNativeSeparators(printer.outputFileName()));
}

// The current index gives the winner to void. Model row r is grid row r + 1, so detailIdAt(r + 1)
// reads m_detailIds[r]; model row 0 is the last drawn winner.
void Tfrmview::btnVoidClick()
{
    if (!m_viewer.hasSelection() || !m_qry || !m_activity)
        return;
    // The run window is modal over the whole program, so no draw runs while the viewer is open:
    // the run's engine reads the void back from the database at its next showing.
    const QModelIndex at = sg->currentIndex();
    voiding::Winner w;
    // No current cell gives -1, which is handled the same way as an unreadable winner record.
    const int id = at.isValid() ? m_viewer.detailIdAt(at.row() + 1) : -1;
    if (id < 0 || !voiding::readWinner(*m_qry, id, &w)) {
        Dialogs::info(this, QStringLiteral("提示"), QString::fromUtf8(voiding::kChooseText));
        return;
    }
    // A non-empty text is the reason the void is refused, and it is shown to the operator as it
    // stands.
    const QString refused = voiding::refusal(*m_qry, *m_activity, voiding::runInProgress(*m_qry, *m_activity), w);
    if (!refused.isEmpty()) {
        Dialogs::info(this, QStringLiteral("提示"), refused);
        return;
    }
    // The same question as on the run window: a stray Enter never voids a winner.
    if (!Dialogs::carefulConfirm(this, QStringLiteral("确认"),
                                 QString::fromUtf8(voiding::kConfirmText).arg(w.person, w.className.trimmed()),
                                 Dialogs::Icon::Warning))
        return;
    QString error;
    if (!voiding::apply(*m_qry, *m_activity, w, &error)) {
        Dialogs::error(this, QString::fromUtf8(voiding::kFailedText) + error);
        return;
    }
    // The row is taken before showRun, which rebuilds the grid. showRun updates rows in place, so
    // the same row now shows the struck winner and becomes current again in the winner column.
    const int row = at.row();
    m_viewer.showRun();
    sg->setCurrentIndex(sg->model()->index(row, 2));
    // The main window is told so that it shows the activity's new run position.
    if (m_activityChanged)
        m_activityChanged();
}

// Native separators show the path as the operator typed it, for example with backslashes on
// Windows.
void Tfrmview::showExportError(const QString &fileName, const QString &reason)
{
    // The program's standard error box: its title as caption, the error icon.
    Dialogs::message(this, QString(),
                     QStringLiteral("无法写入文件 \"%1\"。\r%2").arg(QDir::toNativeSeparators(fileName), reason),
                     Dialogs::Icon::Error);
}
