/*
 * Tests results::Viewer without any widgets. setSource binds a query and an activity id, and
 * listRuns fills runs() newest first and chooses index 0. selectRun rebuilds the ResultGrid for
 * one run, and deleteSelected removes the chosen run's records and leaves nothing chosen.
 * ResultGrid offers grid cells with row 0 as the header, and a model in which model row i is grid
 * row i + 1.
 */
#include "ResultsFixture.h"
#include "results/Viewer.h"
#include "store/Runner.h"

using results::Viewer;
using resultstest::RunsStore;
using resultstest::Winner;

namespace
{

// Grid rows 1... as (class cell, winner cell) pairs.
QVector<QStringList> gridRows(const results::ResultGrid &g)
{
    // Starting at row 1 skips the header row; column 0 is left out.
    QVector<QStringList> rows;
    for (int r = 1; r < g.gridRowCount(); ++r)
        rows.append({g.cell(1, r), g.cell(2, r)});
    return rows;
}

// Three runs of activity 1 and one of activity 2; the middle run of activity 1 draws three
// classes from the lowest (position 2) up.
struct ThreeRuns : RunsStore {
    // other belongs to activity 2 and is added between runs of activity 1, so the listing must
    // filter by activity and not by id range.
    int first, second, third, other;
    ThreeRuns()
    {
        first = addRun(1, "2024-01-05 19:00:01");
        addWinners(first, {{0, "特等奖", "甲"}});
        second = addRun(1, "2024-01-06 20:30:00");
        // Drawn from the lowest class up, so the grid, last drawn first, starts with F and ends
        // with A.
        addWinners(second, {{2, "三等奖", "A"},
                            {2, "三等奖", "B"},
                            {1, "二等奖", "C"},
                            {1, "二等奖", "D"},
                            {1, "二等奖", "E"},
                            {0, "一等奖", "F"}});
        other = addRun(2, "2024-01-06 21:00:00");
        addWinners(other, {{0, "别的", "X"}});
        third = addRun(1, "2024-01-07 08:15:59");
        addWinners(third, {{1, "二等奖", "乙"}, {0, "一等奖", "丙"}});
    }
};

} // namespace

TEST(ResultsViewer, ListsRunsOfTheActivityNewestFirstAndShowsTheNewest)
{
    ThreeRuns s;
    Viewer v;
    v.setSource(&s.qry, 1);
    v.listRuns();

    ASSERT_EQ(v.runs().size(), 3);
    EXPECT_EQ(v.runs()[0].caption, "开奖时间:2024-01-07 08:15:59");
    EXPECT_EQ(v.runs()[1].caption, "开奖时间:2024-01-06 20:30:00");
    EXPECT_EQ(v.runs()[2].caption, "开奖时间:2024-01-05 19:00:01");
    EXPECT_EQ(v.runs()[0].id, QString::number(s.third));
    EXPECT_EQ(v.runs()[2].id, QString::number(s.first));
    EXPECT_EQ(v.selectedIndex(), 0);
    // The third run drew 乙 and then 丙, so 丙 is on top.
    EXPECT_EQ(gridRows(v.grid()), (QVector<QStringList>{{" 一等奖", "丙"}, {" 二等奖", "乙"}}));
    EXPECT_EQ(v.grid().cell(1, 0), " 奖项");
    EXPECT_EQ(v.grid().cell(2, 0), "中奖人");
}

TEST(ResultsViewer, ShowsEachClassOnceOnTheLatestRowOfItsGroup)
{
    ThreeRuns s;
    Viewer v;
    v.setSource(&s.qry, 1);
    v.listRuns();
    v.selectRun(1);

    // Each class label appears only on the first grid row of its group, which holds the group's
    // last drawn winner; the rows under it have an empty class cell.
    const QVector<QStringList> expected{{" 一等奖", "F"}, {" 二等奖", "E"}, {"", "D"},
                                        {"", "C"},        {" 三等奖", "B"}, {"", "A"}};
    EXPECT_EQ(gridRows(v.grid()), expected);
    EXPECT_EQ(v.grid().cell(0, 1), "");
    // The view sees the same rows: model row i is grid row i + 1.
    EXPECT_EQ(v.grid().rowCount(), 6);
    EXPECT_EQ(v.grid().index(4, 1).data().toString(), " 三等奖");
    EXPECT_EQ(v.grid().headerData(1, Qt::Horizontal).toString(), " 奖项");
}

TEST(ResultsViewer, RunWithoutWinnersShowsTheHeaderAlone)
{
    ThreeRuns s;
    const int empty = s.addRun(1, "2024-01-08 10:00:00");
    Viewer v;
    v.setSource(&s.qry, 1);
    v.listRuns();
    ASSERT_EQ(v.runs()[0].id, QString::number(empty));
    // A run without winners leaves only the header: one grid row and no model rows.
    EXPECT_EQ(v.grid().gridRowCount(), 1);
    EXPECT_EQ(v.grid().rowCount(), 0);
    EXPECT_EQ(v.grid().cell(1, 0), " 奖项");

    // A larger run after it, then the empty one again: the rows shrink back to the header.
    v.selectRun(2);
    EXPECT_EQ(v.grid().gridRowCount(), 7);
    v.selectRun(0);
    EXPECT_EQ(v.grid().gridRowCount(), 1);
}

TEST(ResultsViewer, ActivityWithoutRunsKeepsTheListingHeaderAndSelectsNothing)
{
    ThreeRuns s;
    Viewer v;
    v.setSource(&s.qry, 1);
    v.listRuns();
    ASSERT_EQ(v.grid().gridRowCount(), 3);

    // Activity 3 has no runs: the header changes to its four-space form and the earlier rows are
    // emptied but not removed.
    v.setSource(&s.qry, 3);
    v.listRuns();
    EXPECT_TRUE(v.runs().isEmpty());
    EXPECT_FALSE(v.hasSelection());
    EXPECT_EQ(v.grid().cell(1, 0), "    奖项");
    EXPECT_EQ(v.grid().cell(2, 0), "中奖人");
    // The rows of the last shown run stay, emptied.
    EXPECT_EQ(v.grid().gridRowCount(), 3);
    EXPECT_EQ(gridRows(v.grid()), (QVector<QStringList>{{"", ""}, {"", ""}}));
    // With nothing chosen, deleteSelected does nothing and returns false.
    EXPECT_FALSE(v.deleteSelected());
}

TEST(ResultsViewer, DeletingTheSecondOfThreeRunsRemovesItsRecordsOnly)
{
    ThreeRuns s;
    // The run is still the activity's run in progress; the viewer leaves w_bingo alone.
    ASSERT_TRUE(store::runSql(s.qry, QString("update w_bingo set runid=%1 where id=1").arg(s.second), true));
    Viewer v;
    v.setSource(&s.qry, 1);
    v.listRuns();
    v.selectRun(1);
    ASSERT_EQ(v.selectedRunId(), QString::number(s.second));

    EXPECT_TRUE(v.deleteSelected());

    EXPECT_EQ(s.count(QString("select count(*) as c from w_rundetail where runid=%1").arg(s.second)), 0);
    EXPECT_EQ(s.count(QString("select count(*) as c from w_run where id=%1").arg(s.second)), 0);
    // The remaining detail rows: one for the first run, one for the activity 2 run and two for the
    // third run.
    EXPECT_EQ(s.count("select count(*) as c from w_rundetail"), 1 + 1 + 2);
    EXPECT_EQ(s.count("select count(*) as c from w_run"), 3);
    EXPECT_EQ(s.count("select runid as c from w_bingo where id=1"), s.second);

    ASSERT_EQ(v.runs().size(), 2);
    EXPECT_EQ(v.runs()[0].id, QString::number(s.third));
    EXPECT_EQ(v.runs()[1].id, QString::number(s.first));
    // After the delete no run is chosen; index 1 now holds the first run, which selectRun shows
    // below.
    EXPECT_FALSE(v.hasSelection());
    EXPECT_EQ(v.grid().cell(1, 0), " 奖项");
    for (const QStringList &row : gridRows(v.grid()))
        EXPECT_EQ(row, (QStringList{"", ""}));

    v.selectRun(1);
    EXPECT_EQ(gridRows(v.grid()), (QVector<QStringList>{{" 特等奖", "甲"}}));
}
