/*
 * Builds the program's windows and records them in a file-wide pointer for windows(). After the
 * main window, each other window is made, and a plain pointer to it is stored in the main window's
 * matching field. The run window also gets the main window's activity and query, and the main
 * window itself.
 */
#include "app/Windows.h"

#include "config/TfrmAbout.h"
#include "config/TfrmPersonList.h"
#include "config/TfrmWin.h"
#include "magic/TfrmMagicset.h"
#include "results/Tfrmview.h"
#include "run/TfrmRun.h"

namespace app {
namespace {
Windows *g_windows = nullptr;
}

Windows::~Windows()
{
    if (g_windows == this)
        g_windows = nullptr;
}

std::unique_ptr<Windows> createWindows()
{
    auto w = std::make_unique<Windows>();
    // Set before any window is made, so windows() returns this set even when the main window
    // fails.
    g_windows = w.get();
    w->frmWin = std::make_unique<TfrmWin>();
    if (!w->frmWin->created()) {
        w->frmWin.reset();
        return w;
    }
    TfrmWin *main = w->frmWin.get();
    w->frmRun = std::make_unique<TfrmRun>(main->activity, main->qry, main);
    main->frmRun = w->frmRun.get();
    w->frmPersonList = std::make_unique<TfrmPersonList>();
    main->frmPersonList = w->frmPersonList.get();
    w->frmview = std::make_unique<Tfrmview>();
    main->frmview = w->frmview.get();
    w->frmAbout = std::make_unique<TfrmAbout>();
    main->frmAbout = w->frmAbout.get();
    w->frmMagicset = std::make_unique<magic::TfrmMagicset>();
    main->frmMagicset = w->frmMagicset.get();
    return w;
}

Windows *windows()
{
    return g_windows;
}

} // namespace app
