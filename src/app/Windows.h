#pragma once
#include <memory>

class TfrmRun;
class TfrmWin;
class Tfrmview;

namespace app {

// The program's windows, created once at start in a fixed order and kept until the end.
class Windows {
public:
    ~Windows();
    TfrmWin *mainWindow() const { return frmWin.get(); }

    std::unique_ptr<TfrmWin> frmWin;
    std::unique_ptr<TfrmRun> frmRun; // works on the main window's activity: made after, freed before it
    std::unique_ptr<Tfrmview> frmview;
};

// Creates the windows, the main window first. When the main window cannot be created (its
// database did not open), no further window is made and mainWindow() is null.
std::unique_ptr<Windows> createWindows();

// The windows of the running program (null before start-up created them).
Windows *windows();

} // namespace app
