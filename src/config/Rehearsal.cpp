#include "config/Rehearsal.h"

#include "config/StartCommand.h"
#include "config/TfrmWin.h"
#include "platform/Dialogs.h"
#include "run/RunInputs.h"
#include "run/TfrmRun.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace rehearsal
{

bool copyDatabase(store::Database &from, const QString &file, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!from.connected())
        return fail(QStringLiteral("数据库没有连接"));
    QFile::remove(file);
    sqlite3 *to = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const QString why = to ? QString::fromUtf8(sqlite3_errmsg(to)) : QStringLiteral("cannot open");
        sqlite3_close(to);
        return fail(why);
    }
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from.handle(), "main");
    bool ok = backup != nullptr;
    if (backup) {
        ok = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        sqlite3_backup_finish(backup);
    }
    const QString why = QString::fromUtf8(sqlite3_errmsg(to));
    sqlite3_close(to);
    return ok ? true : fail(why);
}

bool forgetDraws(store::Database &db, QString *error)
{
    // secure_delete overwrites what the deletes free, so no seed lingers in the copy's pages.
    const char *sql = "PRAGMA secure_delete=ON; BEGIN; delete from w_audit; delete from w_void; "
                      "delete from w_rundetail; delete from w_run; update w_bingo set runid=-1; COMMIT;";
    char *message = nullptr;
    if (sqlite3_exec(db.handle(), sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

QString bandText(const QString &runState)
{
    return QStringLiteral("演练（不记录结果）：") + runState;
}

void run(TfrmWin &win)
{
    // The same checks as a real start, but no save: a rehearsal writes nothing to the database.
    ActivityModel copy = win.activity;
    copy.id = win.currentActivityId();
    run::RunInputs inputs = run::loadRunInputs(copy);
    // The list is drawn from as read, its blank lines dropped only there: a rehearsal changes no file.
    inputs.keepListFile = true;
    const QString refused = startcommand::refusal(inputs, copy);
    if (!refused.isEmpty()) {
        Dialogs::error(&win, refused);
        return;
    }

    // A rehearsal is where the projector is tried out: the same question as before a draw.
    if (!startcommand::askRunScreen(win))
        return;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rehearsal.mdb"));
    QString error;
    store::Database db;
    if (!dir.isValid() || !copyDatabase(win.db_tv, file, &error) ||
        !db.connect(store::connectionString(file), &error)) {
        Dialogs::error(&win, QStringLiteral("无法开始演练：") + error);
        return;
    }
    // Blind: the copy keeps the activity's settings but none of its draws, so a rehearsal in the
    // middle of an evening cannot show the real run's seed, public value, drawn set or next
    // winners. It opens a run of its own, from a seed of its own.
    if (!forgetDraws(db, &error)) {
        db.disconnect();
        Dialogs::error(&win, QStringLiteral("无法开始演练：") + error);
        return;
    }
    copy.CurClass = -1;
    copy.CurBingoNum = 0;
    copy.commitment.clear();
    store::Query qry(&db);

    TfrmRun frm(copy, qry, &win);
    frm.setObjectName(QStringLiteral("frmRehearsal"));
    frm.setRehearsal(true);
    // Only the operator's screen says it is a rehearsal; the audience sees a real draw.
    frm.onMainState = [&win, &copy] { win.lblState->setText(bandText(copy.lblState)); };
    // As at a real start, what the operator must know is said on the main window.
    std::vector<run::Notice> told;
    if (!startcommand::prepareRunWindow(win, frm, copy, std::move(inputs), &told))
        return;
    win.lblState->setText(bandText(copy.lblState));
    startcommand::showWithConsole(win, frm, true, told);

    qry.close();
    db.disconnect();
    // Closing forgets the rehearsal: the band shows the activity as it really stands, and the
    // operator is told so, in case the box was ticked by mistake.
    win.showStateTexts();
    Dialogs::info(&win, QStringLiteral("提示"), kNothingRecorded);
}

} // namespace rehearsal
