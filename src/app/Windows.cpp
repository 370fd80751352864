#include "app/Windows.h"

#include "config/TfrmWin.h"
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
    g_windows = w.get();
    w->frmWin = std::make_unique<TfrmWin>();
    if (!w->frmWin->created()) {
        w->frmWin.reset();
        return w;
    }
    TfrmWin *main = w->frmWin.get();
    w->frmRun = std::make_unique<TfrmRun>(main->activity, main->qry, main);
    main->frmRun = w->frmRun.get();
    w->frmview = std::make_unique<Tfrmview>();
    return w;
}

Windows *windows()
{
    return g_windows;
}

} // namespace app
