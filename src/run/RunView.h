#pragma once
// What the draw engine needs from the run window. The engine decides; the window shows. The run
// window (TfrmRun) implements this interface and forwards its events to the engine:
//
//   FormActivate  (every showing)            -> DrawEngine::FormActivate()
//   btnStart click                           -> DrawEngine::btnStartClick()
//   roll timer fires                         -> DrawEngine::Timer1Timer()
//   key press (key preview)                  -> DrawEngine::FormKeyDown(key)
//   close event (after closeWindow() or any
//   other close that the window accepts)     -> DrawEngine::FormClose()
//
// Every call below is made on the GUI thread, from inside one of those engine calls. Calls that
// let events run (processEvents, wait, showWinningAnimation, message) may re-enter the engine
// through the window's event handlers; the engine's guards (debounce, tick mark, busy state)
// make that safe, so the window forwards events without filtering them — except a close request,
// which it accepts only when DrawEngine::canClose() is true.
#include "activity/Activity.h"

#include <QString>
#include <QStringList>

namespace run
{

class RunView
{
public:
    enum class Icon { None, Information, Warning, Error };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    virtual ~RunView() = default;

    // ---- what the audience sees -------------------------------------------------------------
    // Lay the window out from the activity's settings and load the background picture, as at
    // every opening; also empties the screen label. The settings are read from the ActivityModel
    // the engine works on.
    virtual void layoutWindow() = 0;

    // Show one prize class: class name label (name, font `rec.classNamefont`, hidden above the
    // panel when HideClassName is set), the screen labels' font `rec.ClassFont`, the prize panel
    // (class name, total `rec.TotalNum`, drawn count `drawn`, prize, description) and the prize
    // picture `rec.Pic`.
    virtual void showClass(const QString &name, const TClassRec &rec, int drawn) = 0;
    // The class's eligibility rule in words, under its name ("抽奖范围：部门 不是 管理层"); empty for
    // a class drawn from the whole list, or when the rule is not to be shown.
    virtual void showClassRule(const QString &text) { Q_UNUSED(text); }

    // The end of the run: the class name label shows `nameText` at its normal place (top 12, also
    // when the class name is set to be hidden); the prize panel shows `panelClass` as class name
    // and "0" for total and drawn count. The screen and the winners list stay as they are.
    virtual void showRunEnded(const QString &nameText, const QString &panelClass) = 0;

    // The prize panel's drawn count (lblCurbingonum).
    virtual void setDrawnCount(int drawn) = 0;

    // A new screen of entrants, already masked and arranged in columns. Rows are separated by
    // the two characters "\n\r", which stand for ONE line break; entries within a row by four
    // spaces. Put it into the hidden screen label, place that label, then swap the two labels,
    // so the old screen is replaced in one step.
    virtual void showScreenText(const QString &text) = 0;

    // The winners list: replace it with these lines (at every opening), or add one line (a
    // winner, or a class name when a class is begun). The newest line stays visible.
    virtual void setWinnerList(const QStringList &lines) = 0;
    virtual void appendToWinnerList(const QString &line) = 0;
    // Lines (0...) of the list just set whose winner was voided: struck through, so the mark
    // reads also where a narrow list cuts the line's end off.
    virtual void strikeWinnerLines(const QList<int> &lines) { Q_UNUSED(lines); }

    // The anchors the audience photographs: "承诺 " and the first 16 hex digits of the run's
    // commitment, large while `large` (before the first stop), then small; after a stop, a void
    // or the end also "记录 " and the first 16 hex digits of the newest record's hash. At the end
    // `large` again: the final record, large, "请拍下最终记录 ". Empty texts show nothing (no
    // commitment, or HideCommitment=1).
    virtual void showAnchors(const QString &shortCommitment, const QString &shortHead, bool large)
    {
        Q_UNUSED(shortCommitment);
        Q_UNUSED(shortHead);
        Q_UNUSED(large);
    }
    // After a choice (a void, a changed class, list or preset file) the hall is asked for a new
    // public value: the value's line then reads "请现场报一个新的公开随机数" and the digits.
    virtual void askNewPublicValue(bool asking) { Q_UNUSED(asking); }
    // The public value: "现场公开随机数：" and its digits, when `shown`; `open` while digits are
    // still taken.
    virtual void showPublicValue(const QString &digits, bool shown, bool open)
    {
        Q_UNUSED(digits);
        Q_UNUSED(shown);
        Q_UNUSED(open);
    }

    // Caption of the start/stop button: "开始" or "停止".
    virtual void setStartCaption(const QString &caption) = 0;

    // Give the keyboard focus back to the run window (after the winning animation).
    virtual void focusRunWindow() = 0;

    // Close the run window (Esc while idle). The window's close event then calls FormClose().
    virtual void closeWindow() = 0;

    // The engine changed the main window's state texts in the ActivityModel (lblState,
    // btnStartCaption); the main window's controls should show them now.
    virtual void mainStateChanged() = 0;

    // ---- sound and animation ------------------------------------------------------------------
    // Paths are resolved already; an empty path means that kind of sound is off (the call must
    // still stop what is playing, as the sound player's own Start* operations do).
    virtual void startBackgroundMusic(const QString &path) = 0;
    virtual void startWinMusic(const QString &path) = 0;
    virtual void stopMusic() = 0;
    // Shows the animation and returns when it has closed; returns at once when there is no such
    // animation. It never takes the keyboard: the window's keys and button still reach the engine
    // meanwhile.
    virtual void showWinningAnimation(const QString &movie) = 0;
    // Closes the animation showing now (a press acted during it); nothing when none shows.
    virtual void closeWinningAnimation() {}

    // ---- time and events ------------------------------------------------------------------------
    // The roll timer: start it so that it fires once after `intervalMs` (the engine restarts it
    // after every tick), or stop it. When it fires, call DrawEngine::Timer1Timer().
    virtual void startRollTimer(int intervalMs) = 0;
    virtual void stopRollTimer() = 0;
    // Let pending window events run, then return.
    virtual void processEvents() = 0;
    // Wait this long while the window stays responsive (events may run).
    virtual void wait(int ms) = 0;

    // ---- messages -------------------------------------------------------------------------------
    // Nothing but the draw ever opens on the audience's screen: notices go to the operator.

    // A caption on the run window over the class panel (the opening hint); empty takes it away.
    // The operator's console shows it too.
    virtual void showCaption(const QString &text) { Q_UNUSED(text); }

    // A notice for the operator: on the console when there is one, otherwise as a small line at
    // the bottom of the run window that fades after a few seconds. Never a box. '\r' in the
    // text is a line break. Error icon with caption "错误" is also used for an unexpected failure
    // (a stop that could not be recorded), whose text then carries the database's error.
    virtual void notifyOperator(const QString &caption, Icon icon, const QString &text)
    {
        Q_UNUSED(caption);
        Q_UNUSED(icon);
        Q_UNUSED(text);
    }

    // The whole run window black or white (a speech between two prizes), or the draw again.
    enum class Blank { None, Black, White };
    virtual void setBlank(Blank blank) { Q_UNUSED(blank); }

    // A question for the operator (Yes/No), asked on the operator's screen: over the console when
    // there is one, otherwise over the run window. Only ever asked while idle, at the operator's
    // own request (作废重抽). With Buttons::Ok it is a notice, shown as notifyOperator shows it.
    virtual Answer message(const QString &caption, Icon icon, const QString &text, Buttons buttons = Buttons::Ok) = 0;
};

} // namespace run
