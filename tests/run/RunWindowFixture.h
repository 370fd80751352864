#pragma once
// The run window's test fixture: a window over a fresh store with a hand-moved clock and a
// seeded random source, every dialog scripted.
#include "EngineRig.h"

#include "platform/Dialogs.h"
#include "run/RunLayout.h"
#include "run/RunWidgets.h"
#include "run/TextFit.h"
#include "run/TfrmRun.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using enginetest::ClassDef;
using enginetest::ManualClock;
using enginetest::ScriptedRandom;
using run::DrawEngine;

namespace runwindowtest
{


class RunWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::setScripted(true);
        act.id = 1;
        act.s.personList = store.folder.file("list.txt");
        act.s.movie = "从天而降";
        act.lblTitle = "134,黑体,65535,36,1,0,0,0";
        act.lblSubTitle = "134,幼圆,16777215,20,1,0,0,0";
        act.s.listFont = "134,幼圆,16777215,14,1,0,0,0";
        wire(std::make_unique<TfrmRun>(act, store.qry));
    }
    // Takes the window under test and gives it the test's clock, random source and media.
    void wire(std::unique_ptr<TfrmRun> window)
    {
        w = std::move(window);
        w->setClockAndRandom(&clock, &rng);
        w->media.startBackgroundMusic = [this](const QString &p) { media << "bk:" + p; };
        w->media.startWinMusic = [this](const QString &p) { media << "win:" + p; };
        w->media.stopMusic = [this] { media << "stop"; };
        w->media.showWinningAnimation = [this](QWidget *over, const QString &movie) {
            EXPECT_EQ(over, w.get());
            // The screen on show during the animation is the one being recorded.
            media << "anim:" + movie + ":" + w->shownScreenLabel()->text();
        };
        w->onMainState = [this] { mainStates << act.lblState; };
    }
    void TearDown() override
    {
        w.reset();
        Dialogs::setScripted(false);
    }

    void setClasses(const std::vector<ClassDef> &defs)
    {
        act.classes = enginetest::classNodes(defs);
        for (ClassNode &node : act.classes) {
            node.rec.ClassFont = "134,幼圆,65535,32,1,0,0,0";
            node.rec.classNamefont = "134,幼圆,16777215,28,1,0,0,0";
        }
    }
    void writeEntrants(int count)
    {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += "p" + QByteArray::number(i) + "\r\n";
        ASSERT_TRUE(testutil::writeFile(act.s.personList, bytes));
    }

    // Shows the window at the given size and lets the opening run.
    void open(int width = 1024, int height = 768)
    {
        w->setGeometry(0, 0, width, height);
        w->show();
        QCoreApplication::processEvents();
        // The opening hint is a caption on the window, not a box; winners put back on screen by a
        // resume are not covered by it.
        ASSERT_TRUE(Dialogs::shown().isEmpty());
        const bool resumed = !w->engine().lastStop().empty();
        ASSERT_EQ(w->lblCaption->isVisible(), act.CurClass != -1 && !resumed);
        if (act.CurClass != -1 && !resumed) {
            ASSERT_EQ(w->lblCaption->text(), QString(DrawEngine::kOpeningHint).replace('\r', '\n'));
        }
    }
    // Esc twice, as the operator leaves the window.
    void leave()
    {
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    }
    // A key 1.1 s after the previous press: past the debounce.
    void key(int k)
    {
        clock.t += 1100;
        QTest::keyClick(w.get(), Qt::Key(k));
    }
    QStringList messages()
    {
        QStringList out;
        for (const Dialogs::Shown &s : Dialogs::shown())
            out << s.caption + "|" + s.text;
        return out;
    }
    int scalar(const QString &sql)
    {
        store::Query q(&store.db);
        q.setSql(sql);
        EXPECT_TRUE(q.open()) << sql.toStdString();
        return q.fieldInt("n");
    }

    testutil::TempStore store;
    ActivityModel act;
    ManualClock clock;
    ScriptedRandom rng;
    std::unique_ptr<TfrmRun> w;
    QStringList media;
    QStringList mainStates;
};

inline QString begun(const QString &cls, int n)
{
    return QString("抽奖中...,当前奖项:\"%1\",已抽出%2人").arg(cls).arg(n);
}


} // namespace runwindowtest
