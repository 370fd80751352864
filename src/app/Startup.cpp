#include "app/Startup.h"

#include "app/UpdateCheck.h"
#include "app/Windows.h"
#include "config/TfrmWin.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/NamedLock.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace app {
namespace {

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

} // namespace

int runStartup(QApplication &application, const QStringList &programArgs)
{
    // 1. Application title.
    QApplication::setApplicationDisplayName(QStringLiteral("澄朗软件"));
    // 2. Program folder.
    platform::setProgramFolderFromExecutable();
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
        return 0;
    }
    // 5. Instance lock, held until the process ends.
    static platform::NamedLock instance(platform::kInstanceMutexName);
    if (instance.createAlreadyExisted())
        return 0;
    // 6. Updater lock: only probed.
    {
        platform::NamedLock updater(platform::kUpdaterMutexName);
        if (updater.createAlreadyExisted()) {
            instance.close();
            return 0;
        }
    }
    // 7. Update decision.
    std::unique_ptr<Windows> windows;
    {
        platform::IniFile ini(folder + "win.ini");
        UpdateEnv env;
        env.updaterPath = updaterPath;
        env.programArgs = programArgs;
        env.showUpdatePrompt = [&ini] { showUpdatePrompt(ini); };
        env.startDetached = [](const QString &program, const QStringList &args) {
            return QProcess::startDetached(program, args, platform::programFolder());
        };
        env.updaterLockExisted = [] { return waitForUpdaterLock(3000); };
        if (updateDecision(ini, env) == Decision::StartNormally) {
            // 8. A skipped check is skipped only once.
            ini.deleteKey(kSection, "ignoreupdate");
            // 9. The windows.
            windows = createWindows();
        }
    }
    // 10. The message loop.
    if (!windows || !windows->mainWindow())
        return 0;
    windows->mainWindow()->show();
    application.exec();
    return 0;
}

} // namespace app
