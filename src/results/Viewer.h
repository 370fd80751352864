#pragma once
#include "results/ResultGrid.h"

#include <QString>
#include <QVector>

namespace store
{
class Query;
}

namespace results
{

// Header of the class column: four blanks while the list is being rebuilt, one blank once a run
// has been shown (or nothing is left to show after a deletion).
inline const QString kListedClassHeader = QStringLiteral("    奖项");
inline const QString kShownClassHeader = QStringLiteral(" 奖项");
inline const QString kWinnerHeader = QStringLiteral("中奖人");
inline const QString kDeleteQuestion = QStringLiteral("确定要删除此次开奖记录吗？删除后不能恢复！");

// One entry of the run list `cb`: its caption and, beside it, the run's id as text.
struct RunItem {
    QString caption;
    QString id;
};

// What the results viewer does, without its widgets: the run list of one activity, the run
// chosen in it and the grid contents. Every statement runs on the shared query object.
class Viewer
{
public:
    void setSource(store::Query *qry, int activityId);
    int activityId() const { return m_activityId; }

    // Rebuilds the run list (newest first) and the grid, then shows the newest run if any.
    void listRuns();
    // Chooses the run at `index` of the list (-1 for none) and shows it.
    void selectRun(int index);
    // Fills the grid from the chosen run's winner records, the last drawn first.
    void showRun();
    // Deletes the chosen run with its winner records and drops it from the list; afterwards
    // no run is chosen and the grid is empty. False when no run was chosen.
    bool deleteSelected();

    const QVector<RunItem> &runs() const { return m_runs; }
    int selectedIndex() const { return m_selected; }
    bool hasSelection() const { return m_selected >= 0 && m_selected < m_runs.size(); }
    QString selectedRunId() const { return hasSelection() ? m_runs[m_selected].id : QString(); }

    // The chosen run's audit: its commitment (first 16 hex digits shown), and its seed once the
    // run has ended; empty when no run is chosen or the run has none.
    QString auditText() const;
    // Writes the chosen run's audit export to `fileName`. False with a reason on failure.
    bool exportAudit(const QString &fileName, QString *reason) const;

    ResultGrid &grid() { return m_grid; }
    const ResultGrid &grid() const { return m_grid; }
    // What the exports write: the shown run without its voided winners, each class named on
    // the first of its remaining rows.
    const ResultGrid &exportGrid() const { return m_exportGrid; }
    // The winner record behind grid row `row` (1...), -1 for none.
    int detailIdAt(int row) const { return row >= 1 && row - 1 < m_detailIds.size() ? m_detailIds[row - 1] : -1; }

private:
    store::Query *m_qry = nullptr;
    int m_activityId = 0;
    QVector<RunItem> m_runs;
    int m_selected = -1;
    ResultGrid m_grid;
    QString m_commitment;
    QString m_seed; // hex, only of an ended run
    ResultGrid m_exportGrid;
    QVector<int> m_detailIds; // per grid row from 1
};

} // namespace results
