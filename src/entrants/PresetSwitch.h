#pragma once
// The preset-winners switch behind the main window's F6 and F3: it parks, activates and wipes the
// preset-winners files of an activity in the program folder. Nothing is shown and failures are
// passed over, so an audience never sees a hint of prepared winners.
#include <QString>

struct PresetSwitch {
    // F6: copies the parked tmpN.txt over bingoN.txt; on activity 1 also tmp.txt over bingo.txt.
    // The parked file stays, so the key can be pressed again. Names are matched without regard
    // to letter case, as the run window finds them.
    static void activate(const QString &folder, int activityId);
    // F3: deletes bingoN.txt, bingoN.txt.txt, tmpN.txt and tmpN.txt.txt; on activity 1 also the
    // shared bingo.txt, bingo.txt.txt, tmp.txt and tmp.txt.txt. Any letter case: whatever the run
    // window would take as a preset file goes.
    static void wipe(const QString &folder, int activityId);

    // The same in the program folder.
    static void activate(int activityId);
    static void wipe(int activityId);

    // For the main window's key preview: F6 activates, F3 wipes, for the activity shown; modifiers
    // do not matter. Returns whether it acted. Either way the caller lets the key go on to the
    // focused control.
    static bool handlePresetKey(int qtKey, int activityId);
};
