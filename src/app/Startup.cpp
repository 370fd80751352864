#include "app/Startup.h"

#include "app/UpdateCheck.h"
#include "app/Windows.h"
#include "config/TfrmWin.h"
#include "magic/TfrmMagic.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/NamedLock.h"
#include "platform/ProgramFolder.h"
#include "store/FontSpec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace app {
namespace {

// How long a second start waits for the running copy's answer: it may be busy with a stop.
constexpr int kAskRunningCopyMs = 3000;

void showUpdatePrompt(const platform::IniFile &ini)
{
    Dialogs::message(nullptr, "更新提示", updatePromptText(ini.readString(kSection, "WebSite")),
                     Dialogs::Icon::Information);
}

// The updater takes its lock a moment after it starts; give it a short while.
bool waitForUpdaterLock(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    do {
        platform::NamedLock probe(platform::kUpdaterMutexName);
        if (probe.createAlreadyExisted())
            return true;
        probe.close();
        QThread::msleep(50);
    } while (t.elapsed() < timeoutMs);
    return false;
}

// Another copy holds the instance lock: the same program folder comes to the front, another
// folder or a copy that does not answer is named to the operator.
void tellRunningCopy(const QString &folder)
{
    const QString running = platform::askRunningCopy(folder, kAskRunningCopyMs);
    if (platform::sameFolder(running, folder))
        return;
    const QString text = running.isEmpty()
                             ? QStringLiteral("澄朗文字抽奖软件已经在运行，同一时间只能运行一个。\r"
                                              "请在任务栏中找到它的窗口，或先关闭它再启动。")
                             : QStringLiteral("另一个澄朗文字抽奖软件正在运行，它的程序文件夹是：\r%1\r"
                                              "同一时间只能运行一个。请先关闭它，再启动这个文件夹（%2）中的程序。")
                                   .arg(QDir::toNativeSeparators(running), QDir::toNativeSeparators(folder));
    Dialogs::message(nullptr, QStringLiteral("提示"), text, Dialogs::Icon::Information);
}

} // namespace

Started startUp(const QStringList &programArgs, const QString &programFolder)
{
    Started out;
    // 1. Application title; Qt's own texts in Chinese like the program's.
    platform::setApplicationTitle(QStringLiteral("澄朗软件"));
    platform::useChineseQtTexts();
    platform::useChineseWindowFont();
    store::installFaceSubstitutes();
    // The desktop finds the menu entry's icon for the windows by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("clwin"));
    QApplication::setWindowIcon(QIcon(platform::executableFolder() + "clwin.png"));
    // 2. Program folder.
    if (programFolder.isEmpty())
        platform::setProgramFolderFromExecutable();
    else
        platform::setProgramFolder(programFolder);
    // An installed copy keeps its data in the user's own folder; without it nothing can be kept.
    if (!platform::programFolderError().isEmpty()) {
        Dialogs::message(nullptr, "错误", QStringLiteral("无法准备程序数据文件夹 %1：\r%2")
                                              .arg(platform::userProgramFolder(), platform::programFolderError()),
                         Dialogs::Icon::Error);
        return out;
    }
    const QString folder = platform::programFolder();
    // 3. Updater name.
    QString updaterName;
    {
        platform::IniFile ini(folder + "win.ini");
        updaterName = ini.readString(kSection, "Liveupdate", "liveupdate1.exe");
    }
    const QString updaterPath = folder + updaterName;
    // 4. Presence check.
    if (!QFileInfo(updaterPath).isFile()) {
        platform::IniFile ini(folder + "win.ini");
        showUpdatePrompt(ini);
        return out;
    }
    // 5. Instance lock, held until the program ends. A second start says why it ends, or brings
    // the copy already running on this folder to the front.
    auto instance = std::make_unique<platform::NamedLock>(platform::kInstanceMutexName);
    if (instance->createAlreadyExisted()) {
        tellRunningCopy(folder);
        return out;
    }
    // The named lock lives in the user's runtime folder; another user, sudo or a remote login has
    // another one. The lock beside the database holds for whoever starts the program here.
    auto folderLock = platform::NamedLock::onFile(platform::NamedLock::programFolderLockPath());
    if (folderLock->createAlreadyExisted()) {
        Dialogs::message(nullptr, QStringLiteral("提示"),
                         QStringLiteral("这个程序文件夹正被另一个用户或另一次登录中运行的澄朗文字抽奖软件使用：\r%1\r"
                                        "请先关闭那个程序，再启动。")
                             .arg(QDir::toNativeSeparators(folder)),
                         Dialogs::Icon::Information);
        return out;
    }
    // 6. Updater lock: only probed.
    {
        platform::NamedLock updater(platform::kUpdaterMutexName);
        if (updater.createAlreadyExisted())
            return out;
    }
    out.instanceLock = std::move(instance);
    out.folderLock = std::move(folderLock);
    // 7. Update decision.
    platform::IniFile ini(folder + "win.ini");
    UpdateEnv env;
    env.updaterPath = updaterPath;
    env.programArgs = programArgs;
    env.showUpdatePrompt = [&ini] { showUpdatePrompt(ini); };
    env.startDetached = [](const QString &program, const QStringList &args) {
        return QProcess::startDetached(program, args, platform::programFolder());
    };
    env.updaterLockExisted = [] { return waitForUpdaterLock(3000); };
    if (updateDecision(ini, env) != Decision::StartNormally)
        return out;
    // 8. A skipped check is skipped only once.
    ini.deleteKey(kSection, "ignoreupdate");
    // 9. The windows.
    out.windows = createWindows();
    if (TfrmWin *main = out.windows ? out.windows->mainWindow() : nullptr) {
        out.listener = std::make_unique<platform::RunningCopyListener>(folder, [main] {
            // During a draw the run window is in front and stays so: the audience's screen shows
            // only the draw.
            QWidget *top = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : main;
            if (top->isMinimized())
                top->showNormal();
            top->raise();
            top->activateWindow();
        });
    }
    return out;
}

int runStartup(QApplication &application, const QStringList &programArgs)
{
    Started started = startUp(programArgs);
    // 10. The message loop, only with a main window.
    if (!started.windows || !started.windows->mainWindow())
        return 0;
    started.windows->mainWindow()->show();
    // Warm the animation player once the main window is up, so the first winning animation shows
    // at once without holding up the start.
    QTimer::singleShot(500, [] { magic::PrepareWinningAnimation(); });
    application.exec();
    return 0;
}

} // namespace app
