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

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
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
#include <memory>
#include <vector>

namespace
{

QString g_out;
int g_failures = 0;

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
    if (!w)
        return;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
}

// A press that lands while a roll tick lets events through is dropped by the run window (and
// restarts its one-second guard): press again, a little over a second later, until `done`.
// A stop's press returns only when its winning animation has closed.
std::function<bool()> pressUntil(QWidget *&run, int key, std::function<bool()> done)
{
    auto last = std::make_shared<qint64>(0);
    return [&run, key, done, last] {
        if (done())
            return true;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - *last > 1300) {
            *last = now;
            press(run, key);
        }
        return done();
    };
}

// One step of the walk: after `delay` ms, wait for `ready` (when given), then act.
struct Step {
    Step(int d, std::function<void()> a, std::function<bool()> r = {})
        : delay(d), act(std::move(a)), ready(std::move(r))
    {
    }
    int delay;
    std::function<void()> act;
    std::function<bool()> ready;
};
std::vector<Step> g_steps;

void runStep(size_t i)
{
    if (i >= g_steps.size())
        return;
    QTimer::singleShot(g_steps[i].delay, [i] {
        const Step &step = g_steps[i];
        if (step.ready && !step.ready()) {
            g_steps[i].delay = 100;
            runStep(i);
            return;
        }
        runStep(i + 1);
        if (step.act)
            step.act();
    });
}

// Sample entrants: a staff number and a name.
QByteArray sampleList()
{
    const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何林罗高");
    const QStringList given = {"伟",   "芳", "娜", "秀英", "敏",   "静",   "丽",   "强",  "磊",
                               "军",   "洋", "勇", "艳",   "杰",   "娟",   "涛",   "明",  "超",
                               "秀兰", "霞", "平", "刚",   "桂英", "晓东", "海燕", "志强"};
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
    return store::runSql(
        qry, "update w_bingo set title='2026 年会幸运大抽奖', PersonList='" + list.fileName() + "' where id=1", true);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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

    // Each modal window runs its own loop, and a click that opens one returns only when it
    // closes: so every step is a timer, and the next one is set going before a step acts.
    QWidget *run = nullptr;
    const auto modal = [] { return QApplication::activeModalWidget(); };
    const auto animationShowing = [] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && qobject_cast<magic::TfrmMagic *>(t))
                return true;
        return false;
    };
    const auto caption = [&] {
        auto *b = run ? run->findChild<QAbstractButton *>("btnStart") : nullptr;
        return b ? b->text() : QString();
    };
    const auto rolling = [=] { return caption() == QStringLiteral("停止"); };
    const auto idle = [=] { return caption() == QStringLiteral("开始") && !animationShowing(); };
    g_steps = {
        {1500, [&] { shot(main, "main"); }},
        {0, [&] { main->btnPersonList->click(); }},
        {1000,
         [&] {
             shot(modal(), "personlist");
             if (modal())
                 modal()->close();
         }},
        {500, [&] { main->btnStart->click(); }},
        {1500,
         [&] {
             // The run window opens with its key reminder.
             if (auto *box = qobject_cast<QMessageBox *>(modal()))
                 box->accept();
         }},
        {800, [&] { run = modal(); }},
        {0, {}, pressUntil(run, Qt::Key_Space, rolling)},
        {1500, [&] { shot(run, "run-rolling"); }},
        {0, {}, pressUntil(run, Qt::Key_Space, idle)},
        {500, [&] { shot(run, "run-winners"); }},
        {0, {}, pressUntil(run, Qt::Key_Space, rolling)},
        {1000, {}, pressUntil(run, Qt::Key_Space, idle)},
        {500, {}, pressUntil(run, Qt::Key_Escape, [&] { return !run->isVisible(); })},
        {800, [&] { shot(main, "main-running"); }},
        {0, [&] { main->btnView->click(); }},
        {1000,
         [&] {
             shot(modal(), "results");
             if (modal())
                 modal()->close();
         }},
        {500, [&] { QCoreApplication::quit(); }},
    };
    runStep(0);
    application.exec();
    return g_failures ? 1 : 0;
}
