#pragma once
#include "results/Report.h"
#include "results/Viewer.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;
struct ActivityModel;

namespace store
{
class Query;
}

// The results viewer: the draw runs of the shown activity, one at a time, with their exports
// and deletion. Created once; rebuilt from the database each time it is shown.
class Tfrmview : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmview(QWidget *parent = nullptr);

    // Shows the viewer modally on the runs of activity `activityId` (1 to 6), read through the
    // main window's query object, centred on the main window.
    void showRuns(QWidget *mainWindow, store::Query &qry, int activityId);
    // The main window's activity, whose run position a void moves back; `changed` runs after a
    // void so the main window shows the new position. Without it voiding is not offered.
    void setActivity(ActivityModel *activity, std::function<void()> changed);

    // Event handlers, public so tests drive them as the user would.
    void FormActivate();
    void cbChange(int index);
    void btnDelClick();
    void btnTxtClick();
    void btnXlsClick();
    void btnAuditClick();
    // The shown run as a report to sign: to a PDF file, or through the print dialog.
    void btnReportClick();
    void btnPrintClick();
    // Voids the selected winner of the run in progress, so that the next press draws another.
    void btnVoidClick();

    results::Viewer &viewer() { return m_viewer; }

    QPushButton *btnTxt = nullptr;
    QPushButton *btnXls = nullptr;
    QPushButton *btnAudit = nullptr;
    QPushButton *btnReport = nullptr;
    QPushButton *btnPrint = nullptr;
    QLabel *lblRun = nullptr;
    QComboBox *cb = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnVoid = nullptr;
    QPushButton *btnReturn = nullptr;
    QTableView *sg = nullptr;
    QStatusBar *StatusBar1 = nullptr;

private:
    void fillRunList();
    void showAudit();
    void fitRunListPopup();
    void showExportError(const QString &fileName, const QString &reason);
    // The shown run's report; false (and the operator told why) when it cannot be read.
    bool loadReport(results::RunReport &report);
    // Asks where to save the report as a PDF file and writes it there.
    void saveReport(const results::RunReport &report);

    results::Viewer m_viewer;
    store::Query *m_qry = nullptr;
    ActivityModel *m_activity = nullptr;
    std::function<void()> m_activityChanged;
};
