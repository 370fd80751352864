#pragma once
// Moving an activity to another program folder in one zip file: its settings and prize classes,
// its entrant list and preset file, the pictures, music and animation it uses, and its runs with
// their winners, voids and audit records. No widgets: the main window asks and tells.
//
// Row ids differ between databases. A moved run gets new row ids; its records keep the numbers
// they were written with (the chain's run number, and each winner's old id in
// w_rundetail.auditid), so its audit still checks, and a run in progress draws on where it stopped.
#include "transfer/Archive.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace store
{
class Query;
}

namespace transfer
{

// What an activity file holds, as read from activity.json and checked for shape.
struct ActivityData {
    QJsonObject bingo;                 // w_bingo's columns, without id and runid
    std::vector<QJsonObject> classes;  // w_bingoclass, without id and mid, in order
    struct Winner {
        qint64 label = -1;             // the id the run's records name it by
        QJsonObject row;               // classid, classname, bingoperson, personline
        QJsonValue voided;             // the void's time, or null
    };
    struct Audit {
        int seq = 0;
        QString kind, body, hash;
    };
    struct Run {
        bool deleted = false;          // only its records are left: the run was cleared or deleted
        QJsonObject row;               // w_run, without id and bingoid
        bool current = false;          // the run the activity names (w_bingo.runid)
        std::vector<Winner> winners;   // in drawing order
        std::vector<Audit> audit;      // in chain order
    };
    std::vector<Run> runs;
    QJsonObject files;                 // field → member: "list", "presets", "bkimg", "music1", "music2", "movie", "pic<k>"
    int movieDurationMs = -1;          // how long the animation plays (movetime.ini); -1 when the file does not say
    // The activity's on-site check-ins (w_checkin rows without id and mid); files from before
    // check-in have none.
    std::vector<QJsonObject> checkins;
};

QByteArray activityJson(const ActivityData &data);
// False with a Chinese reason when the text is not such an object (wrong types, missing keys,
// repeated labels, a file reference the manifest does not list).
bool parseActivityJson(const QByteArray &json, ActivityData &out, QString *error,
                       const ArchiveReader *members = nullptr);

// Writes activity `activity` (as stored: save the shown one first) to `zipPath`. `unfinished`
// tells whether a run in progress, and with it its secret seed, is in the file.
bool exportActivity(store::Query &qry, int activity, const QString &zipPath, QString *error,
                    bool *unfinished = nullptr);

// Replaces activity `activity` with the one in `zipPath`. Everything is checked before anything
// is written; the files go to imported/<time>/ in the program folder (the preset file to
// bingo<N>.txt, the animation to the Magic folder with its duration), the database changes in one transaction, and a
// failure anywhere leaves the database and the folder as they were. Refused while the activity
// has a run in progress.
bool importActivity(store::Query &qry, int activity, const QString &zipPath, QString *error);

// The text shown while the target activity has a run in progress.
inline constexpr char kRunInProgressText[] =
    "这个活动有一次抽奖正在进行，不能导入。\r请先完成这次抽奖，或点\"清除当前抽奖\"，再导入。";

} // namespace transfer
