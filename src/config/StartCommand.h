#pragma once
// The main window's start command "开始当前抽奖" / "继续当前抽奖": the checks, the offer to drop
// repeated list lines, the notices the operator has to know, and the run window. A rehearsal
// goes the same way up to the run window (config/Rehearsal).
#include <QString>
#include <QtGlobal>

#include <vector>

struct ActivityModel;
class QWidget;
class TfrmRun;
class TfrmWin;

namespace run
{
struct Notice;
struct RunInputs;
}

namespace startcommand
{

// The start command on the activity `win` shows; returns when the run window has closed or the
// start was refused or called off.
void run(TfrmWin &win);

// The list's lines as the start check counts them (blank ones too), from the inputs read once.
qint64 listLines(const run::RunInputs &inputs, const ActivityModel &activity);

// Why the draw cannot start on what was read, as the text under "错误"; empty when it may. A
// list file that is no text is refused before anything else: it is neither drawn nor rewritten.
QString refusal(const run::RunInputs &inputs, const ActivityModel &activity);

// With several screens and none of them named in win.ini, asks which one the draw fills (see
// RunScreenChoice::askBeforeDraw) and shows the answer in the main window's choice. False when
// the draw is not to open.
bool askRunScreen(TfrmWin &win);

// Before a new run: offers to drop repeated lines of the list read in `inputs`; after a removal
// the inputs are read again from the shortened file. False when the start is called off (by the
// operator, or because the shortened list can no longer be drawn).
bool offerRepeatRemoval(QWidget *over, ActivityModel &activity, run::RunInputs &inputs);

// The start's notices (list changed, presets that match no entrant, missing files), told on the
// main window so that the audience screen shows only the draw.
void tellNotices(QWidget *over, const std::vector<run::Notice> &notices);

// Gives `frm` the main window's sound and animation, prepares the draw on the list and presets
// read once for this showing (`inputs`) and tells the notices (also into `told`, for the
// console). False, after the state texts are shown again, when the draw cannot be shown.
bool prepareRunWindow(TfrmWin &win, TfrmRun &frm, const ActivityModel &activity, run::RunInputs inputs,
                      std::vector<run::Notice> *told = nullptr);

// Shows the run window with the operator's console attached, which shows on the main window
// while the draw fills another screen; returns when the run window has closed.
void showWithConsole(TfrmWin &win, TfrmRun &frm, bool rehearsal, const std::vector<run::Notice> &told);

} // namespace startcommand
