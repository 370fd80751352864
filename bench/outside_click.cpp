// The click as a person makes it, timed from outside the program: a real mouse click (XTest) at a
// point of the main window, then the time until the X server maps a window of the given title
// and until that window is first exposed. Nothing of the program is linked in; it sees only what
// the X server sees.
//
//   outside_click MAIN_TITLE DX DY RUN_TITLE [TIMEOUT_S]
//
// clicks at (DX, DY) inside the window titled MAIN_TITLE and prints
// "mapped_ms <t> exposed_ms <t>" once a window titled RUN_TITLE is mapped and exposed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

std::string titleOf(Display *d, Window w)
{
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
        return out;
    }
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

// The window with this title among the children of the root (no window manager under Xvfb), or
// among their children.
Window findTitled(Display *d, Window parent, const std::string &title, int depth = 0)
{
    Window root = 0, up = 0, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, parent, &root, &up, &kids, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && titleOf(d, kids[i]) == title)
            found = kids[i];
        else if (depth < 1)
            found = findTitled(d, kids[i], title, depth + 1);
    }
    if (kids)
        XFree(kids);
    return found;
}

// Exposure and structure events of every window there is now; windows made later are watched
// when their creation is seen.
void watchAll(Display *d, Window parent)
{
    Window root = 0, up = 0, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, parent, &root, &up, &kids, &n))
        return;
    for (unsigned int i = 0; i < n; ++i)
        XSelectInput(d, kids[i], ExposureMask | StructureNotifyMask);
    if (kids)
        XFree(kids);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s MAIN_TITLE DX DY RUN_TITLE [TIMEOUT_S]\n", argv[0]);
        return 2;
    }
    const std::string mainTitle = argv[1], runTitle = argv[4];
    const int dx = std::atoi(argv[2]), dy = std::atoi(argv[3]);
    const double timeout = argc > 5 ? std::atof(argv[5]) : 60;
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 2;
    }
    const Window root = DefaultRootWindow(d);
    const Window main = findTitled(d, root, mainTitle);
    if (!main) {
        std::fprintf(stderr, "no window titled %s\n", mainTitle.c_str());
        return 3;
    }
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, main, root, dx, dy, &x, &y, &child);
    XSelectInput(d, root, SubstructureNotifyMask);
    watchAll(d, root);
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XSync(d, False);
    XSync(d, True); // what came before the click is not the run window's

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    const auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };

    Window run = 0;
    double mapped = -1;
    while (ms() < timeout * 1000) {
        if (!XPending(d)) {
            struct timespec pause = {0, 200000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == CreateNotify) {
            XSelectInput(d, e.xcreatewindow.window, ExposureMask | StructureNotifyMask);
        } else if (e.type == MapNotify && !run && titleOf(d, e.xmap.window) == runTitle) {
            mapped = ms();
            run = e.xmap.window;
        } else if (e.type == Expose && run && e.xexpose.window == run) {
            std::printf("mapped_ms %.1f exposed_ms %.1f\n", mapped, ms());
            XCloseDisplay(d);
            return 0;
        }
    }
    std::fprintf(stderr, "no window titled %s showed within %.0f s\n", runTitle.c_str(), timeout);
    XCloseDisplay(d);
    return 1;
}
