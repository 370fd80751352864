#include "results/Viewer.h"

#include "store/Query.h"
#include "store/Runner.h"

namespace results
{

void Viewer::setSource(store::Query *qry, int activityId)
{
    m_qry = qry;
    m_activityId = activityId;
}

void Viewer::listRuns()
{
    m_runs.clear();
    m_selected = -1;
    if (m_qry) {
        store::runSql(*m_qry,
                      "Select id,btime from w_run where bingoid=" + QString::number(m_activityId) + " order by id desc",
                      false);
        for (; !m_qry->eof(); m_qry->next())
            m_runs.append({QStringLiteral("开奖时间:") + m_qry->fieldText("btime"), m_qry->fieldText("id")});
        m_qry->close();
    }
    m_grid.clearCells(kListedClassHeader, kWinnerHeader);
    if (!m_runs.isEmpty())
        selectRun(0);
}

void Viewer::selectRun(int index)
{
    m_selected = (index >= 0 && index < m_runs.size()) ? index : -1;
    showRun();
}

void Viewer::showRun()
{
    m_grid.clearCells(kShownClassHeader, kWinnerHeader);
    if (!hasSelection() || !m_qry)
        return;
    store::runSql(*m_qry,
                  "Select classid,classname,bingoperson from w_rundetail where runid=" + m_runs[m_selected].id +
                      " order by id desc",
                  false);
    const int count = m_qry->recordCount();
    QStringList classes;
    QStringList winners;
    classes.reserve(count);
    winners.reserve(count);
    int lastClass = -1;
    for (; !m_qry->eof(); m_qry->next()) {
        const int classId = m_qry->fieldInt("classid");
        if (classId != lastClass) {
            lastClass = classId;
            classes.append(' ' + m_qry->fieldText("classname"));
        } else {
            classes.append(QString());
        }
        winners.append(m_qry->fieldText("bingoperson"));
    }
    m_qry->close();
    m_grid.setRows(std::move(classes), std::move(winners));
}

bool Viewer::deleteSelected()
{
    if (!hasSelection())
        return false;
    const QString id = m_runs[m_selected].id;
    if (m_qry) {
        store::runSql(*m_qry, "delete from w_rundetail where runid=" + id, true);
        store::runSql(*m_qry, "delete from w_run where id=" + id, true);
    }
    m_runs.removeAt(m_selected);
    m_selected = -1;
    showRun();
    return true;
}

} // namespace results
