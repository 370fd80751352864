/*
 * Reads the Caps, Num and Scroll Lock indicators from the X server through XKB; other builds, and
 * sessions without an X display, get the all-off, unknown default.
 */
#include "platform/KeyboardState.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb) && __has_include(<X11/XKBlib.h>)
#include <X11/XKBlib.h>
#define CLWIN_HAVE_XKB 1
#endif

namespace platform
{

LockKeys lockKeys()
{
    LockKeys keys;
#ifdef CLWIN_HAVE_XKB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *dpy = x11 ? x11->display() : nullptr;
    if (!dpy)
        return keys;
    auto indicator = [dpy](const char *name) {
        Bool on = False;
        // With only_if_exists set, an indicator name the server never registered yields None and
        // reads as off, while known stays true.
        const Atom atom = XInternAtom(dpy, name, True);
        if (atom != None)
            XkbGetNamedIndicator(dpy, atom, nullptr, &on, nullptr, nullptr);
        return on == True;
    };
    keys.known = true;
    keys.caps = indicator("Caps Lock");
    keys.num = indicator("Num Lock");
    keys.scroll = indicator("Scroll Lock");
#endif
    return keys;
}

} // namespace platform
