// Saves the screen as a user on a Chinese desktop sees the program's windows and Qt's own boxes
// and dialogs, so their look can be checked by eye. Run on an X server (Xvfb):
//   desktop_shots <out-folder>
// It starts the program in a temporary folder and saves main.png, message.png, open.png,
// font.png, color.png and results.png (the results viewer with its run list dropped down).
#include "app/Startup.h"
#include "config/OptionsPanel.h"
#include "config/TfrmWin.h"
#include "platform/Dialogs.h"
#include "results/Tfrmview.h"
#include "store/Runner.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace
{

QString g_out;

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void shoot(const QString &name)
{
    pump(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(g_out + name);
    std::printf("%s\n", qPrintable(g_out + name));
}

// Once a modal window of type T is up, `act` takes the picture and closes it.
template <typename T>
void whenUp(const std::function<void(T *)> &act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(w);
    });
    poll->start(50);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_shots <out-folder>\n");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + '/';
    QDir().mkpath(g_out);
    QTemporaryDir folder;
    QFile::copy(QStringLiteral(CLWIN_APP_DIR) + "/ini.mdb", folder.filePath("ini.mdb"));
    QFile updater(folder.filePath("liveupdate1.exe"));
    updater.open(QIODevice::WriteOnly);
    updater.close();
    app::Started started = app::startUp({}, folder.path());
    TfrmWin *main = started.windows ? started.windows->mainWindow() : nullptr;
    if (!main)
        return 1;
    main->show();
    shoot("main.png");

    whenUp<QDialog>([](QDialog *box) {
        shoot("message.png");
        box->reject();
    });
    Dialogs::message(main, QStringLiteral("确认"), QStringLiteral("确定要删除此次开奖记录吗？删除后不能恢复！"),
                     Dialogs::Icon::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    whenUp<QDialog>([](QDialog *dlg) {
        shoot("open.png");
        dlg->reject();
    });
    Dialogs::openFileName(main, QStringLiteral("打开"), QDir::homePath(), QStringLiteral("文本文件(*.txt)|*.txt"));

    // The list font (134,黑体,65535,36,1,0,0,0 in a new database): the font dialog, then the colour.
    whenUp<QDialog>([](QDialog *font) {
        shoot("font.png");
        QMetaObject::invokeMethod(font, "accept", Qt::QueuedConnection);
        whenUp<QDialog>([](QDialog *color) {
            shoot("color.png");
            color->reject();
        });
    });
    main->options().edtListFont->setText(QStringLiteral("134,黑体,65535,36,1,0,0,0"));
    main->options().btnListFont->click();

    for (int i = 0; i < 12; ++i)
        store::runSql(main->qry,
                      QString("insert into w_run(bingoid,btime,curclass,curbingonum) values(1,'2026-12-13 11:54:%1',-1,0)")
                          .arg(40 + i),
                      true);
    whenUp<QDialog>([](QDialog *view) {
        auto *cb = view->findChild<QComboBox *>("cb");
        if (cb)
            cb->showPopup();
        shoot("results.png");
        if (cb)
            cb->hidePopup();
        view->reject();
    });
    main->btnView->click();

    main->close();
    return 0;
}
