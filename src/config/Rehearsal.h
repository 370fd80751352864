#pragma once
// A rehearsal (演练): the whole draw on the run window — roll, music, animation, classes — over
// copies of the database and of the activity, so that nothing of it is recorded. Organisers use
// it to try the projector and the sound before the doors open.
#include <QString>

class TfrmWin;

namespace store
{
class Database;
}

namespace rehearsal
{

// Copies the connected database into `file` (made anew) through SQLite's online backup, which
// only reads the original.
bool copyDatabase(store::Database &from, const QString &file, QString *error);

// Empties the copy's draws (runs, winners, voids, audit records) and detaches every activity from
// its run in progress, keeping the activities themselves: what a rehearsal draws on.
bool forgetDraws(store::Database &db, QString *error);

// Said on the main window when a rehearsal's run window has closed.
inline const QString kNothingRecorded =
    QStringLiteral("演练已结束：演练的承诺、中奖者和审计记录都没有保存，数据库中没有留下任何记录。");

// The state band's text on the main window while a rehearsal shows `runState`.
QString bandText(const QString &runState);

// Shows the run window for a rehearsal of the activity `win` shows, after the usual checks, and
// returns when it has closed. The database and the activity stay as they were; closing the run
// window forgets the rehearsal.
void run(TfrmWin &win);

} // namespace rehearsal
