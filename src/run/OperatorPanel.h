#pragma once
// The operator's side of a draw: a console on the main window's screen (config/RunConsole) that
// the run window tells what happens, so that the audience's screen shows only the draw.
#include "run/RunView.h"

#include <QString>

class QWidget;

namespace run
{

class OperatorPanel
{
public:
    virtual ~OperatorPanel() = default;
    // True while the console is on a screen the run window does not cover: notices go there
    // instead of onto the run window, and questions open over it.
    virtual bool showing() const = 0;
    // The window questions are asked over while the console shows.
    virtual QWidget *questionParent() = 0;
    // The keyboard goes to the console (at opening and after each winning animation), so that
    // the operator's keys land where the operator looks; the run window would otherwise take it.
    virtual void takeFocus() = 0;
    // A notice, or the opening caption (empty when it was taken away).
    virtual void notice(const QString &caption, RunView::Icon icon, const QString &text) = 0;
    virtual void caption(const QString &text) = 0;
    // The draw changed (class, counts, winners, state): read it again when convenient.
    virtual void drawChanged() = 0;
    // The run window moved to another screen, or a screen came or went.
    virtual void screensChanged() = 0;
};

} // namespace run
