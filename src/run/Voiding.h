#pragma once
// Voiding a winner who is not in the room (作废重抽). The winner record stays as it was; the void
// is a row of its own in w_void, with its time, and a void record in the run's audit chain, so a
// later check sees who was voided and when. The class's drawn count drops by one, so the next
// press draws the replacement in the same class. The run window (through the draw engine) and the
// results viewer both void through apply(). No widgets.
#include "activity/Activity.h"

#include <QSet>
#include <QString>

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

// Winners that count in class `classId` of the run activity `act` is drawing, which its total may
// not go below; 0 without a run. The class being drawn counts at least its run position's number.
int countingInRun(store::Query &qry, const ActivityModel &act, int classId);

// The run activity `act` is drawing: the one w_bingo.runid names while it exists and is
// unfinished; -1 for none.
int runInProgress(store::Query &qry, const ActivityModel &act);

// Why `w` cannot be voided now, as the text to show; empty when it can. `runInProgress` is the
// run the activity `act` is drawing (-1 for none). A winner can be voided while nothing has been
// drawn in another class after it: in the class being drawn (under way or just completed), or
// when the run has moved on to the next class to draw and nothing is drawn there yet.
QString refusal(store::Query &qry, const ActivityModel &act, int runInProgress, const Winner &w);

// Appends the void, its audit record and the run position moved back (the winner's class, its
// counting winners), together or not at all. On success `act`'s run position and state texts
// follow. Call it only when refusal() is empty.
bool apply(store::Query &qry, ActivityModel &act, const Winner &w, QString *error);

// A voided winner as lists show it.
QString marked(const QString &person);

// The question before a void: %1 the winner, %2 the class.
inline constexpr const char *kConfirmText = "确定要作废\"%1\"（%2）的中奖资格，并在该奖项重新抽取一人吗？\r"
                                            "作废后不能恢复，中奖记录和作废记录都会保留。";
inline constexpr const char *kRollingText = "正在抽奖，请先停止后再作废。";
inline constexpr const char *kFailedText = "作废没有完成，中奖记录保持原样。\r原因：";
inline constexpr const char *kChooseText = "请先选择要作废的中奖者。";

} // namespace voiding
