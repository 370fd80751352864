// The program on a real X server (Xvfb) under LANG=C, as a window manager and a user see it: the
// window and box titles are exactly the program's captions, and Qt's own words are Chinese.
#include "TestUtil.h"
#include "app/Startup.h"
#include "config/TfrmWin.h"
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The title the X server holds for a window: what a task bar and a title bar show.
QString xTitle(QWidget *w)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !w)
        return QStringLiteral("<no X window>");
    Display *d = x11->display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString title;
    if (XGetWindowProperty(d, Window(w->winId()), XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
    }
    return title;
}

// What one message box showed: its X title and its buttons, left to right as Qt orders them.
struct SeenBox {
    QString title;
    QStringList buttons;
};

// Shows a box through the dialogs facade and reads it on the X server while it is up.
SeenBox showBox(const std::function<void()> &show)
{
    SeenBox seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        seen.title = xTitle(box);
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        box->reject();
    });
    poll.start(20);
    show();
    return seen;
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_EQ(qgetenv("LANG"), "C");
        qputenv("CLWIN_LOCK_DIR", m_locks.path().toUtf8());
        // The updater only has to be present; the update check is skipped once.
        ASSERT_TRUE(testutil::writeFile(folder.file("liveupdate1.exe"), "#!/bin/sh\n"));
        ASSERT_TRUE(testutil::writeFile(folder.file("win.ini"), "[clwin]\r\nignoreupdate=1\r\n"));
        started = app::startUp({}, folder.path());
        ASSERT_TRUE(started.windows && started.windows->mainWindow());
        main = started.windows->mainWindow();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }
    void TearDown() override
    {
        if (main)
            main->close();
        started = {};
    }

    QTemporaryDir m_locks;
    testutil::TempProgramFolder folder;
    app::Started started;
    TfrmWin *main = nullptr;
};

TEST_F(Desktop, TitlesAreExactlyTheCaptions)
{
    EXPECT_EQ(xTitle(main), QString("澄朗文字抽奖软件 V8.2"));
    EXPECT_EQ(showBox([&] { Dialogs::warning(main, "x"); }).title, QString("警告"));
    EXPECT_EQ(showBox([&] { Dialogs::info(main, "提醒", "x"); }).title, QString("提醒"));
    // A box without a caption shows the application title, once.
    EXPECT_EQ(showBox([&] { Dialogs::plain(main, "x"); }).title, QString("澄朗文字抽奖软件 V8.2"));
}

TEST_F(Desktop, MessageBoxButtonsAreChinese)
{
    // Chinese Windows writes the access key after the word, "是(Y)"; the word is what counts.
    const auto words = [](QStringList buttons) {
        for (QString &b : buttons)
            b = b.remove('&').section('(', 0, 0);
        return buttons;
    };
    EXPECT_EQ(words(showBox([&] { Dialogs::warning(main, "x"); }).buttons), QStringList{"确定"});
    const SeenBox three = showBox([&] {
        Dialogs::message(main, "确认", "x", Dialogs::Icon::Warning,
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    });
    QStringList got = words(three.buttons);
    got.sort();
    QStringList want{"是", "否", "取消"};
    want.sort();
    EXPECT_EQ(got, want);
}

} // namespace
