#pragma once
#include <memory>

class TfrmAbout;
class TfrmPersonList;
class TfrmRun;
class TfrmWin;
class Tfrmview;
namespace magic {
class TfrmMagicset;
}

namespace app {

// The program's windows, created once at start in a fixed order and kept until the end. The
// others work on the main window's state, so they are declared after it and freed before it.
class Windows {
public:
    ~Windows();
    TfrmWin *mainWindow() const { return frmWin.get(); }

    std::unique_ptr<TfrmWin> frmWin;
    std::unique_ptr<TfrmRun> frmRun;
    std::unique_ptr<TfrmPersonList> frmPersonList;
    std::unique_ptr<Tfrmview> frmview;
    std::unique_ptr<TfrmAbout> frmAbout;
    std::unique_ptr<magic::TfrmMagicset> frmMagicset; // holds the import dialog TfrmImp
};

// Creates the windows, the main window first. When the main window cannot be created (its
// database did not open), no further window is made and mainWindow() is null.
std::unique_ptr<Windows> createWindows();

// The windows of the running program (null before start-up created them).
Windows *windows();

} // namespace app
