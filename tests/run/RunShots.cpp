// Draws on the run window in a few set-ups and saves what the audience would see, so the look
// can be checked by eye: run_shots <out-folder> [program-folder-with-backgrounds]
// Under a real X server (Xvfb) it also saves the screen as the server shows it. The set-up with a
// voided winner is also shown in the results viewer.
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "results/Tfrmview.h"
#include "run/TfrmRun.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace
{

struct Clock : run::EngineClock {
    qint64 msecsNow() override { return t; }
    qint64 t = 1'000'000;
};

// One set-up per picture. The rows at 406 fill these fields in declaration order, so a new or
// moved field shifts every row; rows that stop before voidLast leave it false.
struct Setup {
    QString name;
    QString title, subTitle;
    QString background; // file name in the program folder
    int entrants = 200;
    bool phoneNumbers = false;
    // Each of the three classes gets total as TotalNum, screen as ScreenNum and cols as Cols.
    int total = 10, screen = 5, cols = 0;
    int classFontPt = 48;
    bool mask = false;
    int screensBefore = 0; // screens drawn and stopped before the picture
    bool rolling = true;   // take the picture while rolling (else just after a stop)
    bool hideAll = false;
    bool voidLast = false; // void the newest winner before the picture
};

// Truncates any earlier file, so each set-up reads only the entrants it writes.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Runs a local event loop for ms real milliseconds so painting and timers can happen. The engine's
// Clock does not move here; only press moves it.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_shots <out-folder> [program-folder]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + '/';
    QDir().mkpath(out);
    const QString source = argc > 2 ? QString::fromLocal8Bit(argv[2]) + '/' : QStringLiteral(CLWIN_APP_DIR "/");
    // The program folder is a temporary directory, so the copied database and backgrounds are
    // changed there and removed when main returns.
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    platform::setProgramFolder(folder);
    QFile::copy(source + "ini.mdb", folder + "ini.mdb");
    QDir().mkpath(folder + "bkimg");
    for (const QString &f : {QStringLiteral("bkimg.jpg"), QStringLiteral("bkimg/red.jpg"),
                             QStringLiteral("bkimg/blue.jpg"), QStringLiteral("bkimg/gold.jpg")})
        QFile::copy(source + f, folder + f);
    // The working database is ensured before connecting, and its schema is upgraded before any
    // window reads it. Dialogs are scripted, so the answer queued at 484 stands in for the
    // operator.
    store::ensureWorkingDatabase();
    store::Database db;
    store::Query qry(&db);
    if (!store::connectWorkingDatabase(db))
        return 1;
    store::upgradeSchema(qry);
    Dialogs::setScripted(true);

    // For example, "masked" has 500 phone-number entrants and 12 winners per class, 6 to a screen
    // in 1 column at 36 pt. It is masked, with one screen stopped first, and the picture is taken
    // after a stop rather than while rolling.
    const QList<Setup> setups = {
        {"titles", "二〇二五年度公司年会暨优秀员工表彰大会幸运大抽奖", "好运连连 惊喜不断 感恩有你 携手同行",
         "bkimg.jpg", 300, false, 10, 5, 0, 48, false, 2, true, false},
        {"cols10", "年会幸运大抽奖", "十列一百人", "bkimg/blue.jpg", 1000, false, 100, 100, 9, 20, false, 0, true,
         false},
        {"masked", "手机号码抽奖", "", "bkimg/gold.jpg", 500, true, 12, 6, 1, 36, true, 1, false, false},
        {"longlist", "年会幸运大抽奖", "中奖名单很长", "bkimg/red.jpg", 2000, false, 400, 20, 3, 28, false, 15, false,
         false},
        {"hidden", "", "", "bkimg/gold.jpg", 100, false, 5, 5, 0, 60, false, 0, true, true},
        {"light", "年会幸运大抽奖", "浅色背景上的文字", "light.jpg", 300, false, 10, 5, 1, 40, false, 1, false, false},
        {"voided", "年会幸运大抽奖", "作废重抽", "bkimg.jpg", 300, false, 5, 5, 0, 48, false, 1, false, false, true},
    };
    {
        // A pale picture: yellow and white text must still read on it.
        QImage light(1600, 900, QImage::Format_RGB32);
        QPainter p(&light);
        QLinearGradient g(0, 0, 1600, 900);
        g.setColorAt(0, QColor(255, 252, 240));
        g.setColorAt(1, QColor(225, 235, 250));
        p.fillRect(light.rect(), g);
        p.end();
        light.save(folder + "light.jpg");
    }

    for (const Setup &s : setups) {
        ActivityModel act;
        act.id = 1;
        act.s.title = s.title;
        act.s.subTitle = s.subTitle;
        act.s.bkImg = s.background;
        act.s.personList = folder + "list.txt";
        act.s.mask = s.mask;
        act.s.maskFromText = "4";
        act.s.maskToText = "7";
        act.s.hideBtn = act.s.hideBingoList = act.s.hideClass = s.hideAll;
        act.lblTitle = "134,黑体,65535,36,1,0,0,0";
        act.lblSubTitle = "134,幼圆,16777215,20,1,0,0,0";
        act.s.listFont = "134,幼圆,16777215,14,1,0,0,0";
        const QStringList names = {"一等奖", "二等奖", "三等奖"};
        for (int i = 0; i < 3; ++i) {
            ClassNode n;
            n.text = names[i];
            n.rec.TotalNum = s.total;
            n.rec.ScreenNum = s.screen;
            n.rec.Cols = s.cols;
            n.rec.Prize = QStringList{"笔记本电脑", "平板电脑", "蓝牙耳机"}[i];
            n.rec.MemoPrize = "价值" + QString::number((3 - i) * 1000) + "元\r\n品牌随机";
            n.rec.ClassFont = QString("134,幼圆,65535,%1,1,0,0,0").arg(s.classFontPt);
            n.rec.classNamefont = "134,幼圆,16777215,28,1,0,0,0";
            act.classes.push_back(n);
        }
        QByteArray list;
        // A phone line is "13" followed by 800000000 + i*7919, so i = 1 gives 13800007919. A name
        // line is 员工 plus a four-digit number from 0001, converted by toAnsi. Every line ends in
        // CRLF.
        for (int i = 0; i < s.entrants; ++i) {
            if (s.phoneNumbers)
                list += "13" + QByteArray::number(800000000 + i * 7919) + "\r\n";
            else
                list += platform::toAnsi(QString("员工%1").arg(i + 1, 4, 10, QChar('0'))) + "\r\n";
        }
        write(act.s.personList, list);

        Clock clock;
        // A fixed seed of 7 and a clock moved only by hand make each set-up draw the same winners
        // every time.
        run::SeededRandom rng(7);
        TfrmRun w(act, qry);
        w.setClockAndRandom(&clock, &rng);
        QScreen *screen = QGuiApplication::primaryScreen();
        w.setGeometry(screen->geometry());
        w.show();
        pump(50);
        // The clock moves 1100 ms before each click. A first click starts the roll and the next
        // one stops it.
        const auto press = [&] {
            clock.t += 1100;
            w.engine().btnStartClick();
        };
        // Each earlier screen is started, rolled for 60 ms of real time and stopped, so its
        // winners are recorded before the picture.
        for (int k = 0; k < s.screensBefore; ++k) {
            press();
            pump(60);
            press();
        }
        // The queued Yes answers the confirmation. The winner on the winner list's last line, the
        // newest, is the one voided.
        if (s.voidLast) {
            Dialogs::queueAnswer(QMessageBox::Yes);
            w.engine().voidWinner(w.engine().winnerIdAtLine(int(w.winnerLines().size()) - 1));
        }
        // A rolling picture starts a screen and lets it roll 200 ms. The press at 497 stops it
        // again before the window closes.
        if (s.rolling) {
            press();
            pump(200);
        }
        pump(100);
        // The file names carry the window's size, for example titles-1920x1080-grab.png.
        const QString base = out + s.name + "-" + QString::number(w.width()) + "x" + QString::number(w.height());
        w.grab().save(base + "-grab.png");
        // Only on the X11 (xcb) platform is the whole screen grabbed as the server shows it.
        if (QGuiApplication::platformName() == "xcb")
            screen->grabWindow(0).save(base + "-screen.png");
        if (s.rolling) {
            press();
            pump(50);
        }
        w.close();
        if (s.voidLast) {
            Tfrmview view;
            view.setActivity(&act, [] {});
            // The handler shows the viewer's dialog, saves its picture and returns 0, so showRuns
            // goes on without an operator. The handler is cleared straight after.
            Dialogs::setModalHandler([&](QDialog *d) {
                d->show();
                pump(100);
                d->grab().save(base + "-viewer.png");
                if (QGuiApplication::platformName() == "xcb")
                    screen->grabWindow(0).save(base + "-viewer-screen.png");
                return 0;
            });
            view.showRuns(nullptr, qry, 1);
            Dialogs::setModalHandler({});
        }
        // The next set-up starts a new run.
        store::Query q(&db);
        // Every run and its winners are deleted, so the next set-up opens a new run instead of
        // resuming this one.
        q.setSql("delete from w_rundetail");
        q.execSql();
        q.setSql("delete from w_run");
        q.execSql();
        std::printf("%s\n", qPrintable(base));
    }
    return 0;
}
