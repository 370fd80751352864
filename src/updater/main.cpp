// The updater program, installed beside the program as liveupdate1.exe. Started with the server
// version, the local version and the program's own arguments, it holds the updater lock while it
// runs, tells the user which version is available, and when closed starts the program again with
// the arguments it was given. It downloads nothing: the user installs a new version from the
// web site named in win.ini.
#include "platform/Desktop.h"
#include "platform/IniFile.h"
#include "platform/NamedLock.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("澄朗软件更新"));
    platform::useChineseQtTexts();
    const QStringList args = app.arguments().mid(1);

    // The program probes this lock for a moment right after starting us; retry briefly so
    // that probe is not taken for another updater at work.
    platform::NamedLock lock(platform::kUpdaterMutexName);
    bool taken = false;
    for (int i = 0; i < 20 && !taken; ++i) {
        taken = !lock.createAlreadyExisted();
        if (!taken)
            QThread::msleep(50);
    }
    if (!taken)
        return 0; // another updater is already at work

    // Settings come from the program folder (an installed copy's is per user); the program is
    // started again from where this updater itself is installed.
    const QString folder = platform::programFolder();
    const QString installed = platform::executableFolder();
    const QString serverVersion = args.value(0);
    const QString localVersion = args.value(1);
    const QStringList passOn = args.mid(2);
    platform::IniFile ini(folder + "win.ini");
    const QString site = ini.readString("clwin", "WebSite");

    QString text = QStringLiteral("澄朗文字抽奖软件 %1 版已经发布，您正在使用的是 %2 版。").arg(serverVersion, localVersion);
    if (!site.isEmpty())
        text += QStringLiteral("\n请到 %1 下载新版本。").arg(site);
    text += QStringLiteral("\n关闭本窗口后抽奖软件将继续启动。");

    QMessageBox box(QMessageBox::Information, QStringLiteral("澄朗软件更新"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    bool ok = false;
    const int autoClose = qEnvironmentVariableIntValue("CLWIN_UPDATER_AUTOCLOSE_MS", &ok);
    if (ok && autoClose >= 0)
        QTimer::singleShot(autoClose, &box, &QMessageBox::accept);
    box.exec();

    lock.close();
    QProcess::startDetached(installed + "clwin", passOn, folder);
    return 0;
}
