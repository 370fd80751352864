#include "config/StartCommand.h"

#include "config/DrawStart.h"
#include "entrants/Duplicates.h"
#include "config/Rehearsal.h"
#include "config/TfrmWin.h"
#include "magic/TfrmMagic.h"
#include "platform/Dialogs.h"
#include "run/RunInputs.h"
#include "run/TfrmRun.h"
#include "sound/Music.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace startcommand
{

namespace
{

// A big list takes a moment to read: keep painting, but take no clicks meanwhile.
void paint()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void run(TfrmWin &win)
{
    if (win.rehearsalChosen()) {
        rehearsal::run(win);
        return;
    }
    if (!win.saveCurrentActivity())
        return;
    ActivityModel &activity = win.activity;
    const QString refused = drawstart::refusal(activity, paint);
    if (!refused.isEmpty()) {
        Dialogs::error(&win, refused);
        return;
    }
    if (!offerRepeatRemoval(&win, activity))
        return;
    if (!win.frmRun)
        win.frmRun = new TfrmRun(activity, win.qry, &win);
    win.frmRun->onMainState = [&win] { win.showStateTexts(); };
    activity.id = win.currentActivityId();
    if (!prepareRunWindow(win, *win.frmRun, activity))
        return;
    win.frmRun->showRun();
    // The run may have moved on, ended, or left nothing behind: show where it stands now. The
    // run's own texts for an ended or an empty run stay.
    if (activity.runInProgress()) {
        win.showRunPosition();
    } else {
        activity.btnStartCaption = QStringLiteral("开始当前抽奖");
        win.showStateTexts();
    }
}

bool offerRepeatRemoval(QWidget *over, ActivityModel &activity)
{
    // Only before a new run: removing lines during a run would move the entrants it has drawn.
    if (activity.runInProgress())
        return true;
    duplicates::Report report;
    QString error;
    if (!duplicates::checkFile(activity.s.personList, &report, &error, paint) || !report.any())
        return true;
    const auto answer =
        Dialogs::message(over, QStringLiteral("确认"),
                         duplicates::question(report) + QStringLiteral("\r选“否”按原名单开始抽奖，选“取消”暂不开始。"),
                         Dialogs::Icon::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer != QMessageBox::Yes)
        return true;
    if (!duplicates::removeRepeats(activity.s.personList, nullptr, &error, paint)) {
        Dialogs::error(over, error);
        return false;
    }
    // Fewer lines may no longer cover every prize.
    const QString refused = drawstart::refusal(activity, paint);
    if (!refused.isEmpty()) {
        Dialogs::error(over, refused);
        return false;
    }
    return true;
}

void tellNotices(QWidget *over, const std::vector<run::Notice> &notices)
{
    for (const run::Notice &n : notices) {
        const Dialogs::Icon icon =
            n.icon == run::RunView::Icon::Error ? Dialogs::Icon::Error : Dialogs::Icon::Information;
        Dialogs::message(over, n.caption, n.text, icon);
    }
}

bool prepareRunWindow(TfrmWin &win, TfrmRun &frm, const ActivityModel &activity)
{
    sound::MediaPlayer &mp = win.mp;
    frm.media.startBackgroundMusic = [&mp](const QString &path) { sound::StartBackgroundMusic(mp, path); };
    frm.media.startWinMusic = [&mp](const QString &path) { sound::StartWinMusic(mp, path); };
    frm.media.stopMusic = [&mp] { sound::StopMusic(mp); };
    frm.media.showWinningAnimation = [](QWidget *over, const QString &movie) {
        magic::ShowWinningAnimation(over, movie);
    };
    // Everything the operator has to know is said here, on the main window: the audience screen
    // shows nothing but the draw. The list and the presets are read once, for this showing.
    const run::DrawEngine::Preparation prepared = frm.engine().prepare(run::loadRunInputs(activity));
    tellNotices(&win, prepared.notices);
    if (!prepared.ok) {
        win.showStateTexts();
        return false;
    }
    tellNotices(&win, run::missingFileNotices(activity));
    // The activity's animation goes into the kept-warm player before the run window opens; a
    // draw started right after the program did waits here for the player to warm up.
    magic::ReadyWinningAnimation(activity.s.movie);
    return true;
}

} // namespace startcommand
