// Takes the user guide's pictures from the real program: guide_shots <program folder> <out folder>
// The program folder is a copy of an installation (scripts/screenshots makes it). The tool fills
// activity 1 with a sample list, starts the program as usual and walks through it as an
// organiser would: the main window, the entrant list dialog (also with a small spreadsheet on
// its import page), a draw with two stops, the results, and a rehearsal.
// Each picture is the X server's own screen (run it under Xvfb), cut to the window shown; only the
// main window behind the rehearsal's full-screen run window is painted by the window itself.
#include "ShotWalk.h"
#include "app/Startup.h"
#include "config/OptionsPanel.h"
#include "config/SheetImportPage.h"
#include "config/TfrmWin.h"
#include "magic/TfrmMagic.h"
#include "platform/ProgramFolder.h"
#include "store/Query.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <cstdio>
#include <vector>

#include <xlsxwriter.h>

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

// The window as it paints itself, for a window that another one covers on the screen.
void shotCovered(QWidget *w, const QString &name)
{
    const QString path = g_out + name + ".png";
    if (!w || !w->grab().save(path)) {
        ++g_failures;
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// A small staff table as a spreadsheet program saves it: a header row, then staff number (a
// number cell), name and department.
bool writeSampleSheet(const QString &path)
{
    const char *const names[] = {"王伟", "李芳", "张娜", "刘秀英", "陈敏", "杨静", "黄丽", "赵强"};
    const char *const departments[] = {"销售部", "技术部", "财务部", "市场部"};
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "工号", nullptr);
    worksheet_write_string(sheet, 0, 1, "姓名", nullptr);
    worksheet_write_string(sheet, 0, 2, "部门", nullptr);
    for (int i = 0; i < 8; ++i) {
        worksheet_write_number(sheet, lxw_row_t(i + 1), 0, 20001 + i, nullptr);
        worksheet_write_string(sheet, lxw_row_t(i + 1), 1, names[i], nullptr);
        worksheet_write_string(sheet, lxw_row_t(i + 1), 2, departments[i % 4], nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

bool prepare(const QString &folder)
{
    return shotwalk::prepareSampleActivity(folder) && writeSampleSheet(folder + "名单/年会员工表.xlsx");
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

    QWidget *run = nullptr;
    const auto modal = [] { return QApplication::activeModalWidget(); };
    // The run window: modal with one screen, beside the main window's console with two.
    const auto runWindow = []() -> QWidget * {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && (t->objectName() == "frmRun" || t->objectName() == "frmRehearsal"))
                return t;
        return nullptr;
    };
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
    const auto toRun = [&run] { return run; };
    using shotwalk::pressUntil;
    std::vector<shotwalk::Step> steps = {
        {1500, [&] { shot(main, "main"); }},
        {0, [&] { main->options().btnPersonList->click(); }},
        {1000, [&] { shot(modal(), "personlist"); }},
        {0,
         [&] {
             // The import page with the sample table: name and department, without the header.
             QWidget *dialog = modal();
             auto *pages = dialog ? dialog->findChild<QTabWidget *>("pcMain") : nullptr;
             auto *page = dialog ? dialog->findChild<SheetImportPage *>("tsSheet") : nullptr;
             QString error;
             if (!pages || !page || !page->load(folder + "名单/年会员工表.xlsx", &error)) {
                 std::fprintf(stderr, "cannot load the sample table: %s\n", qPrintable(error));
                 ++g_failures;
                 return;
             }
             pages->setCurrentWidget(page);
             page->cbHeader->setChecked(true);
             for (int c = 0; c < page->lstColumns->count(); ++c)
                 page->lstColumns->item(c)->setCheckState(c == 0 ? Qt::Unchecked : Qt::Checked);
         }},
        {800,
         [&] {
             shot(modal(), "personlist-sheet");
             if (modal())
                 modal()->close();
         }},
        {500, [&] { main->btnStart->click(); }},
        // The run window opens with its key reminder as a caption: no box to close.
        {1500, [&] { run = runWindow(); }},
        {0, {}, pressUntil(toRun, Qt::Key_Space, rolling)},
        {1500, [&] { shot(run, "run-rolling"); }},
        {0, {}, pressUntil(toRun, Qt::Key_Space, idle)},
        {500, [&] { shot(run, "run-winners"); }},
        {0, {}, pressUntil(toRun, Qt::Key_Space, rolling)},
        {1000, {}, pressUntil(toRun, Qt::Key_Space, idle)},
        {500, {}, pressUntil(toRun, Qt::Key_Escape, [&] { return !run->isVisible(); })},
        {800, [&] { shot(main, "main-running"); }},
        {0, [&] { main->btnView->click(); }},
        {1000,
         [&] {
             shot(modal(), "results");
             if (modal())
                 modal()->close();
         }},
        // A rehearsal: the run window covers the main window, whose band says 演练.
        {500, [&] { main->options().cbRehearsal->setChecked(true); }},
        {0, [&] { main->btnStart->click(); }},
        {1500, [&] { run = runWindow(); }},
        {0, {}, pressUntil(toRun, Qt::Key_Space, rolling)},
        {1000, {}, pressUntil(toRun, Qt::Key_Space, idle)},
        {500, [&] { shotCovered(main, "main-rehearsal"); }},
        {0, {}, pressUntil(toRun, Qt::Key_Escape, [&] { return !run->isVisible(); })},
        {800,
         [&] {
             // The main window says that the rehearsal recorded nothing.
             if (auto *box = qobject_cast<QMessageBox *>(modal()))
                 box->accept();
         }},
        {500, [&] { main->options().cbRehearsal->setChecked(false); }},
        {500, [&] { QCoreApplication::quit(); }},
    };
    shotwalk::run(steps);
    application.exec();
    return g_failures ? 1 : 0;
}
