// Takes the user guide's pictures from the real program: guide_shots <program folder> <out folder>
// The program folder is a copy of an installation (scripts/screenshots makes it). The tool fills
// activity 1 with a sample list, starts the program as usual and walks through it as an
// organiser would: the main window, the entrant list dialog, a draw with two stops, the results.
// Each picture is the X server's own screen (run it under Xvfb), cut to the window shown.
#include "app/Startup.h"
#include "config/TfrmWin.h"
#include "magic/TfrmMagic.h"
#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>

namespace {

QString g_out;
int g_failures = 0;

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The screen as the X server shows it, cut to the widget's frame; a full-screen window is
// scaled to 1280 wide to keep the guide light.
void shot(QWidget *w, const QString &name)
{
    if (!w) {
        std::fprintf(stderr, "no window for %s\n", qPrintable(name));
        ++g_failures;
        return;
    }
    const QRect r = w->frameGeometry();
    QPixmap pix = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    if (pix.width() > 1280)
        pix = pix.scaledToWidth(1280, Qt::SmoothTransformation);
    const QString path = g_out + name + ".png";
    if (!pix.save(path)) {
        ++g_failures;
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// A press of a presentation remote's key on the window that has the keyboard.
void press(QWidget *w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
}

// Waits while something modal is up that is not `w` (the winning animation).
void waitForAnimation()
{
    for (int i = 0; i < 300; ++i) {
        bool showing = false;
        for (QWidget *t : QApplication::topLevelWidgets())
            showing |= t->isVisible() && qobject_cast<magic::TfrmMagic *>(t) != nullptr;
        if (!showing && i > 5)
            return;
        pump(100);
    }
}

// Sample entrants: a staff number and a name.
QByteArray sampleList()
{
    const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何林罗高");
    const QStringList given = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰",
                               "娟", "涛", "明", "超", "秀兰", "霞", "平", "刚", "桂英", "晓东", "海燕", "志强"};
    QByteArray out;
    for (int i = 0; i < 300; ++i) {
        const QString name = family[(i * 7) % family.size()] + given[(i * 11) % given.size()];
        out += platform::toAnsi(QStringLiteral("%1 %2").arg(10001 + i).arg(name)) + "\r\n";
    }
    return out;
}

bool prepare(const QString &folder)
{
    QDir().mkpath(folder + "名单");
    QFile list(folder + "名单/年会员工名单.txt");
    if (!list.open(QIODevice::WriteOnly) || list.write(sampleList()) < 0)
        return false;
    list.close();
    store::ensureWorkingDatabase();
    store::Database db;
    store::Query qry(&db);
    if (!store::connectWorkingDatabase(db))
        return false;
    store::upgradeSchema(qry);
    return store::runSql(qry, "update w_bingo set title='2026 年会幸运大抽奖', PersonList='名单/年会员工名单.txt' where id=1",
                         true);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: guide_shots <program folder> <out folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + '/';
    g_out = QString::fromLocal8Bit(argv[2]) + '/';
    QDir().mkpath(g_out);
    platform::setProgramFolder(folder);
    if (!prepare(folder)) {
        std::fprintf(stderr, "cannot prepare the sample activity in %s\n", qPrintable(folder));
        return 1;
    }

    app::Started started = app::startUp({}, folder);
    TfrmWin *main = started.windows ? started.windows->mainWindow() : nullptr;
    if (!main) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    main->show();
    magic::PrepareWinningAnimation();

    // Each modal window runs its own loop: the walk goes on from timers inside it.
    QTimer::singleShot(1500, [&] {
        shot(main, "main");

        QTimer::singleShot(0, main->btnPersonList, &QToolButton::click);
        pump(1000);
        QWidget *dialog = QApplication::activeModalWidget();
        shot(dialog, "personlist");
        if (dialog)
            dialog->close();
        pump(300);

        QTimer::singleShot(0, main->btnStart, &QPushButton::click);
        pump(1500);
        // The run window opens with its key reminder.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box->accept();
            pump(500);
        }
        QWidget *run = QApplication::activeModalWidget();
        shot(run, "run-ready");
        if (run) {
            press(run, Qt::Key_Space);
            pump(1500);
            shot(run, "run-rolling");
            press(run, Qt::Key_Space);
            pump(1200);
            shot(run, "run-animation");
            waitForAnimation();
            pump(300);
            shot(run, "run-winners");
            // The rest of the class, then back to the main window.
            press(run, Qt::Key_Space);
            pump(1200);
            press(run, Qt::Key_Space);
            waitForAnimation();
            pump(300);
            shot(run, "run-winners2");
            press(run, Qt::Key_Escape);
            pump(500);
        }
        shot(main, "main-running");

        QTimer::singleShot(0, main->btnView, &QPushButton::click);
        pump(1000);
        QWidget *view = QApplication::activeModalWidget();
        shot(view, "results");
        if (view)
            view->close();
        pump(200);
        main->close();
    });
    application.exec();
    return g_failures ? 1 : 0;
}
