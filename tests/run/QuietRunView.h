#pragma once
// A run view that shows nothing and a clock whose every reading is past the debounce: for driving
// the engine flat out outside any window (the crash driver, the engine benchmarks).
#include "run/DrawEngine.h"

class QuietRunView : public run::RunView
{
public:
    void layoutWindow() override {}
    void showClass(const QString &, const TClassRec &, int) override {}
    void showRunEnded(const QString &, const QString &) override {}
    void setDrawnCount(int) override {}
    void showScreenText(const QString &) override {}
    void setWinnerList(const QStringList &) override {}
    void appendToWinnerList(const QString &) override {}
    void setStartCaption(const QString &) override {}
    void focusRunWindow() override {}
    void closeWindow() override {}
    void mainStateChanged() override {}
    void startBackgroundMusic(const QString &) override {}
    void startWinMusic(const QString &) override {}
    void stopMusic() override {}
    void showWinningAnimation(const QString &) override {}
    void startRollTimer(int) override {}
    void stopRollTimer() override {}
    void processEvents() override {}
    void wait(int) override {}
    Answer message(const QString &, Icon, const QString &, Buttons) override { return Answer::Ok; }
};

class SteppingClock : public run::EngineClock
{
public:
    qint64 msecsNow() override { return m_t += 1100; }

private:
    qint64 m_t = 0;
};
