#pragma once
// What a showing of the run window is drawn from, loaded once by the start command on the main
// window: the entrant list and the preset-winners file, with everything the operator should know
// about them before the audience sees anything.
#include "activity/Activity.h"
#include "entrants/AnsiLines.h"
#include "entrants/PresetList.h"
#include "run/RunView.h"

#include <vector>

namespace run
{

// A message box for the operator, shown on the main window before the run window opens.
struct Notice {
    QString caption;
    RunView::Icon icon = RunView::Icon::Information;
    QString text;
};

struct RunInputs {
    // Read without touching the file: blank lines are dropped from it only once the draw goes
    // ahead (DrawEngine::prepare).
    entrants::EntrantList entrants;
    entrants::EntrantList::Load listLoad = entrants::EntrantList::Load::Missing;
    entrants::PresetList presets; // matched against the entrants; empty when there is no preset file
    std::vector<Notice> notices;
    // Why the list file is no text list (a spreadsheet or archive chosen by mistake), as the text
    // of the refusal; empty for a text. Such a file is never drawn from or rewritten.
    QString notText;
    // A rehearsal leaves the list file as it is: blank lines are dropped only from what was read.
    bool keepListFile = false;
};

// Reads the activity's entrant list and preset-winners file and matches the presets against the
// entrants. A list that cannot be read and every preset line that matches no entrant give a notice.
RunInputs loadRunInputs(const ActivityModel &act);

// Files the activity names that do not exist (background picture, sounds, animation, prize
// pictures): one notice listing them, or none. The draw goes on without them.
std::vector<Notice> missingFileNotices(const ActivityModel &act);

} // namespace run
