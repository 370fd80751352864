#pragma once
// What the signed report of one run says, read from the database: the activity's titles, the
// run's times, class by class from the top prize down the winners in drawing order with their
// voids, and the run's audit anchors. No widgets and no painting: ReportPages lays it out.
#include <QString>

#include <vector>

namespace store
{
class Query;
}

namespace results
{

struct ReportWinner {
    QString person;
    bool voided = false;
    QString voidTime; // when the void was made, as stored; empty when not voided
    QString time;     // when the stop that drew it was recorded; empty when the run does not say
    int order = -1;   // its place in the run's drawing order, from 0
};

struct ReportClass {
    int pos = 0; // position in the class list, 0 = top prize
    QString name;
    QString prize;                     // the prize and its note as the activity names them; empty when unknown
    int total = -1;                    // winners the class was drawn for; -1 when the run does not say
    QString rule; // "抽奖范围：部门 不是 管理层（可抽 212 / 300 人）" as the run committed to it; empty: whole list
    std::vector<ReportWinner> winners; // in drawing order
};

struct RunReport {
    int runId = -1;
    int activity = 0;
    QString title;
    QString subtitle;
    QString started;
    QString ended;                    // the time the run's end was recorded; empty when not known
    bool finished = false;            // the run's row says it ended
    QString made;                     // when the report was made
    std::vector<ReportClass> classes; // top prize first

    bool audited = false;  // the run has an audit chain
    bool anchored = false; // its chain begins with a descriptor (else the older form)
    QString commitment;
    bool sealed = false; // a public value was sealed (possibly empty: none typed)
    QString publicValue;
    QString head; // hash of the newest record

    int winnerCount() const;
    int voidedCount() const;
};

// Reads run `runId`; false with a reason when the run is not there or cannot be read. `made` is
// the time written on the report.
bool loadRunReport(store::Query &qry, int runId, const QString &made, RunReport &out, QString *error);

// The name offered in the save dialog: the activity's title and the day the run started, with
// characters that no file name may hold replaced.
QString reportFileName(const RunReport &report);

} // namespace results
