#include "config/StartCommand.h"

#include "config/DrawStart.h"
#include "config/OptionsPanel.h"
#include "config/Rehearsal.h"
#include "config/RunConsole.h"
#include "config/RunScreenChoice.h"
#include "config/TfrmWin.h"
#include "entrants/Duplicates.h"
#include "entrants/PersonList.h"
#include "magic/TfrmMagic.h"
#include "platform/Dialogs.h"
#include "run/RunInputs.h"
#include "run/TfrmRun.h"
#include "sound/Music.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>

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

qint64 listLines(const run::RunInputs &inputs, const ActivityModel &activity)
{
    // A list the draw could not load (too large, unreadable) is counted from its file, so that
    // the check says what it always said and the load's notice follows.
    if (inputs.listLoad != entrants::EntrantList::Load::Loaded)
        return drawstart::countLines(activity.s.personList, paint);
    return inputs.entrants.fileLines();
}

bool askRunScreen(TfrmWin &win)
{
    if (!RunScreenChoice::askBeforeDraw(&win))
        return false;
    win.options().pnlRunScreen->refresh();
    return true;
}

QString refusal(const run::RunInputs &inputs, const ActivityModel &activity)
{
    if (!inputs.notText.isEmpty())
        return inputs.notText;
    return drawstart::refusal(activity, listLines(inputs, activity));
}

void run(TfrmWin &win)
{
    if (win.rehearsalChosen()) {
        rehearsal::run(win);
        return;
    }
    if (!win.saveCurrentActivity())
        return;
    ActivityModel &activity = win.activity;
    activity.id = win.currentActivityId();
    // The list is read once: the checks, the repeats and the draw all work on what was read.
    run::RunInputs inputs = run::loadRunInputs(activity);
    const QString refused = refusal(inputs, activity);
    if (!refused.isEmpty()) {
        Dialogs::error(&win, refused);
        return;
    }
    if (!offerRepeatRemoval(&win, activity, inputs))
        return;
    if (!askRunScreen(win))
        return;
    if (!win.frmRun)
        win.frmRun = new TfrmRun(activity, win.qry, &win);
    win.frmRun->onMainState = [&win] { win.showStateTexts(); };
    std::vector<run::Notice> told;
    if (!prepareRunWindow(win, *win.frmRun, activity, std::move(inputs), &told))
        return;
    showWithConsole(win, *win.frmRun, false, told);
    // The run may have moved on, ended, or left nothing behind: show where it stands now. The
    // run's own texts for an ended or an empty run stay.
    if (activity.runInProgress()) {
        win.showRunPosition();
    } else {
        activity.btnStartCaption = QStringLiteral("开始当前抽奖");
        win.showStateTexts();
    }
}

bool offerRepeatRemoval(QWidget *over, ActivityModel &activity, run::RunInputs &inputs)
{
    // Only before a new run: removing lines during a run would move the entrants it has drawn.
    if (activity.runInProgress() || inputs.listLoad != entrants::EntrantList::Load::Loaded)
        return true;
    duplicates::Report report;
    QString error;
    duplicates::check(inputs.entrants, &report, paint);
    if (!report.any())
        return true;
    const auto answer =
        Dialogs::message(over, QStringLiteral("确认"),
                         duplicates::question(report) + QStringLiteral("\r选“否”按原名单开始抽奖，选“取消”暂不开始。"),
                         Dialogs::Icon::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer != QMessageBox::Yes)
        return true;
    QString kept;
    if (!personlist::removeRepeatsKeepingOriginal(activity.s.personList, &kept, &error, paint)) {
        Dialogs::error(over, error);
        return false;
    }
    Dialogs::info(over, QStringLiteral("提示"),
                  QStringLiteral("重复的行已从抽奖名单中删除。\r原来的文件保存在：") + QDir::toNativeSeparators(kept));
    // The file changed: the draw takes it as it is now. Fewer lines may no longer cover every
    // prize.
    inputs = run::loadRunInputs(activity);
    const QString refused = refusal(inputs, activity);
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

bool prepareRunWindow(TfrmWin &win, TfrmRun &frm, const ActivityModel &activity, run::RunInputs inputs,
                      std::vector<run::Notice> *told)
{
    sound::MediaPlayer &mp = win.mp;
    frm.media.startBackgroundMusic = [&mp](const QString &path) { sound::StartBackgroundMusic(mp, path); };
    frm.media.startWinMusic = [&mp](const QString &path) { sound::StartWinMusic(mp, path); };
    frm.media.stopMusic = [&mp] { sound::StopMusic(mp); };
    // The keys stay with the draw while the animation plays: a press closes it and acts.
    frm.media.showWinningAnimation = [](QWidget *over, const QString &movie) {
        magic::ShowWinningAnimation(over, movie, magic::Keys::LeaveToDraw);
    };
    frm.media.closeWinningAnimation = [] { magic::CloseWinningAnimation(); };
    // Everything the operator has to know is said here, on the main window: the audience screen
    // shows nothing but the draw.
    const run::DrawEngine::Preparation prepared = frm.engine().prepare(std::move(inputs));
    tellNotices(&win, prepared.notices);
    if (!prepared.ok) {
        win.showStateTexts();
        return false;
    }
    const std::vector<run::Notice> missing = run::missingFileNotices(activity);
    tellNotices(&win, missing);
    if (told) {
        told->insert(told->end(), prepared.notices.begin(), prepared.notices.end());
        told->insert(told->end(), missing.begin(), missing.end());
    }
    // The activity's animation goes into the kept-warm player before the run window opens; a
    // draw started right after the program did waits here for the player to warm up.
    magic::ReadyWinningAnimation(activity.s.movie);
    return true;
}

void showWithConsole(TfrmWin &win, TfrmRun &frm, bool rehearsal, const std::vector<run::Notice> &told)
{
    RunConsole console(win, frm, rehearsal);
    console.addNotices(told);
    frm.showRun();
}

} // namespace startcommand
