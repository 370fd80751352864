/*
 * Runs the main window's export and import of the shown activity. Both first save what is on
 * screen, ask for a zip path through Dialogs, hold a wait cursor only around the transfer call,
 * and report the outcome in a message box. Import also refuses while that activity has a run in
 * progress, and asks for confirmation before replacing the tab's settings. After a successful
 * import it reloads the window's activity, so the closing message reads the imported data.
 */
#include "config/ActivityFiles.h"

#include "activity/ActivityStore.h"
#include "config/TfrmWin.h"
#include "platform/Dialogs.h"
#include "transfer/ActivityTransfer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace activityfiles
{

namespace
{

const QString kFilter = QStringLiteral("活动文件(*.zip)|*.zip");

// A default file name from the activity's title, without what a file name cannot hold.
QString suggestedName(const ActivityModel &a)
{
    // Every path separator, wildcard, quote, angle bracket, pipe or control character becomes '_'.
    // For example, a title "年会 A/B" gives "年会 A_B.zip".
    QString name = a.s.title.trimmed();
    for (QChar &c : name) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    // A title that is empty or only blanks falls back to 活动 plus the activity id, e.g. 活动7.zip.
    return (name.isEmpty() ? QStringLiteral("活动%1").arg(a.id) : name) + QStringLiteral(".zip");
}

} // namespace

void exportShown(TfrmWin &win)
{
    // What is on screen is what goes into the file.
    if (!win.saveCurrentActivity())
        return;
    const QString path = Dialogs::saveFileName(&win, QStringLiteral("导出活动"),
                                               QDir::home().filePath(suggestedName(win.activity)), kFilter, "zip");
    if (path.isEmpty())
        return;
    QString error;
    // Set by the transfer when the file carries an unfinished draw; it chooses which caution the
    // success message adds.
    bool unfinished = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = transfer::exportActivity(win.qry, win.currentActivityId(), path, &error, &unfinished);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Dialogs::error(&win, QStringLiteral("活动未能导出：") + error);
        return;
    }
    QString text = QStringLiteral("活动已导出到\r%1\r\r在另一台电脑上打开本程序，选一个活动页，点\"导入活动\"即可。").arg(QDir::toNativeSeparators(path));
    text += unfinished ? QStringLiteral("\r\r文件中含有未结束抽奖的秘密种子：请像保管数据库一样保管这个文件，不要交给他人，"
                                       "抽奖结束前也不要公开。")
                       : QStringLiteral("\r\r文件中含有全部中奖记录和审计记录：请像保管数据库一样保管这个文件。");
    Dialogs::info(&win, QStringLiteral("导出活动"), text);
}

void importShown(TfrmWin &win)
{
    // The id is taken before saving and is the one used for both the in-progress check and the
    // import.
    const int id = win.currentActivityId();
    if (!win.saveCurrentActivity())
        return;
    if (ActivityStore(win.qry).hasRunInProgress(id)) {
        Dialogs::warning(&win, QString::fromUtf8(transfer::kRunInProgressText));
        return;
    }
    const QString path = Dialogs::openFileName(&win, QStringLiteral("导入活动"), QDir::homePath(), kFilter);
    if (path.isEmpty())
        return;
    if (!Dialogs::confirm(&win, QStringLiteral("导入的活动将替换当前活动页\"%1\"的设置、奖项、名单和内定名单。\r"
                                               "这个活动页原有的抽奖结果仍保留在\"查看抽奖结果\"中。\r确定要导入吗？")
                                    .arg(win.activity.s.title)))
        return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = transfer::importActivity(win.qry, id, path, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Dialogs::error(&win, QStringLiteral("活动未能导入，什么都没有改变：\r") + error);
        return;
    }
    // Reloaded before the message, so runInProgress() reports on the imported activity rather than
    // the one it replaced.
    win.reloadCurrentActivity();
    Dialogs::info(&win, QStringLiteral("导入活动"),
                  win.activity.runInProgress()
                      ? QStringLiteral("活动已导入。文件中有一次未结束的抽奖：点\"继续当前抽奖\"从中断处接着抽。")
                      : QStringLiteral("活动已导入。"));
}

} // namespace activityfiles
