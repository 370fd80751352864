#pragma once
// Voiding a winner who is not in the room (作废重抽). The winner record stays as it was; the void
// is a record of its own, appended to w_void with the time, so a later check sees who was voided
// and when. The class's drawn count drops by one, so the next press draws the replacement in the
// same class. No widgets.
#include "activity/Activity.h"

#include <QSet>
#include <QString>

#include <functional>

namespace store
{
class Query;
}

namespace voiding
{

// The winner record to void, as w_rundetail holds it.
struct Winner {
    int id = -1;
    int runId = -1;
    int classId = -1;
    QString className;
    QString person;
};

// Reads winner record `detailId`; false when there is none.
bool readWinner(store::Query &qry, int detailId, Winner *out);
// The winner records voided in a run.
QSet<int> voidedIn(store::Query &qry, int runId);
// Winners of a class of a run that count: recorded and not voided. -1 when it cannot be read.
int countingWinners(store::Query &qry, int runId, int classId);

// The run activity `act` is drawing: the one w_bingo.runid names while it exists and is
// unfinished; -1 for none.
int runInProgress(store::Query &qry, const ActivityModel &act);

// Why `w` cannot be voided now, as the text to show; empty when it can. `runInProgress` is the
// run the activity `act` is drawing (-1 for none). A winner can be voided in the class being
// drawn, or in the class just completed as long as nothing has been drawn after it.
QString refusal(store::Query &qry, const ActivityModel &act, int runInProgress, const Winner &w);

// Appends the void and moves the run position back (the class of the winner, its counting
// winners), together or not at all. On success `act`'s run position and state texts follow.
bool apply(store::Query &qry, ActivityModel &act, const Winner &w, QString *error);

// Called inside the transaction of every void, after its record was appended; a further record
// (an audit trail) written here lands together with it. False undoes the void.
using Hook = std::function<bool(store::Query &qry, const Winner &w, const QString &time)>;
void setHook(Hook hook);

// A voided winner as lists show it.
QString marked(const QString &person);

inline constexpr const char *kConfirmText = "确定要作废\"%1\"（%2）的中奖资格，并在该奖项重新抽取一人吗？\r"
                                            "作废后不能恢复，作废记录会保留。";
inline constexpr const char *kRollingText = "正在抽奖，请先停止后再作废。";

} // namespace voiding
