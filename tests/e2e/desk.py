"""The operator's desk for the end-to-end test: an X server, the real program started from a copy of
its folder, and hands that press keys and click through the X server (XTest, by xdotool).

Windows and their controls are found as a screen reader finds them, through the accessibility bus
(AT-SPI over D-Bus): by role and name, with their place on the screen. The clicks themselves go
through the X server at that place, as a mouse makes them."""

import os
import re
import shutil
import signal
import sqlite3
import subprocess
import time

import dbus

ACC = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
TEXT = "org.a11y.atspi.Text"
PROPS = "org.freedesktop.DBus.Properties"
STATE_ACTIVE = 1  # AtspiStateType
STATE_SHOWING = 25
STATE_FOCUSED = 12
STATE_CHECKED = 4


class Failure(Exception):
    """An outcome that is not the sound one."""


def free_display(first=80):
    n = first
    while os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
        n += 1
    return f":{n}"


class Node:
    """One accessible object of the program: a window, a button, a label, a list item."""

    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, str(name), str(path)
        self._obj = bus.get_object(self.name, self.path, introspect=False)

    def _prop(self, iface, prop):
        return self._obj.Get(iface, prop, dbus_interface=PROPS, timeout=5)

    @property
    def role(self):
        return str(self._obj.GetRoleName(dbus_interface=ACC, timeout=5))

    @property
    def label(self):
        return str(self._prop(ACC, "Name"))

    def description(self):
        return str(self._prop(ACC, "Description"))

    def text(self):
        """The text of an edit or a label, else its name."""
        try:
            return str(self._obj.GetText(0, -1, dbus_interface=TEXT, timeout=5))
        except dbus.DBusException:
            return self.label

    def children(self):
        return [Node(self.bus, n, p) for n, p in self._obj.GetChildren(dbus_interface=ACC, timeout=5)]

    def states(self):
        words = self._obj.GetState(dbus_interface=ACC, timeout=5)
        bits = 0
        for i, w in enumerate(words):
            bits |= int(w) << (32 * i)
        return bits

    def showing(self):
        return bool(self.states() >> STATE_SHOWING & 1)

    def active(self):
        return bool(self.states() >> STATE_ACTIVE & 1)

    def focused(self):
        return bool(self.states() >> STATE_FOCUSED & 1)

    def checked(self):
        return bool(self.states() >> STATE_CHECKED & 1)

    def extents(self):
        x, y, w, h = self._obj.GetExtents(dbus.UInt32(0), dbus_interface=COMPONENT, timeout=5)
        return int(x), int(y), int(w), int(h)

    def centre(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def walk(self, depth=0, limit=40):
        yield self
        if depth >= limit:
            return
        try:
            kids = self.children()
        except dbus.DBusException:
            return
        for c in kids:
            yield from c.walk(depth + 1, limit)

    def find(self, role=None, name=None, match=None, showing=True):
        """Every descendant with that role and name (exact) or name matching the pattern."""
        found = []
        for n in self.walk():
            try:
                if role and n.role != role:
                    continue
                if name is not None and n.label != name:
                    continue
                if match is not None and not re.search(match, n.label):
                    continue
                if showing and not n.showing():
                    continue
            except dbus.DBusException:
                continue
            found.append(n)
        return found

    def __repr__(self):
        try:
            return f"<{self.role} {self.label!r}>"
        except dbus.DBusException:
            return "<gone>"


class Desk:
    """An X server with a session bus, and the hands that work on it."""

    def __init__(self, work, screens=None, two_screens_tool=None):
        self.work = work
        self.procs = []
        self.display = free_display()
        self.env = dict(os.environ)
        # The program's own temporary and settings folders stay inside the test's folder.
        self.env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "GST_PLUGIN_FEATURE_RANK": "fakeaudiosink:MAX",
            "HOME": os.path.join(work, "home"),
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
            "XDG_CONFIG_HOME": os.path.join(work, "home", ".config"),
            "XDG_DATA_HOME": os.path.join(work, "home", ".local", "share"),
            "NO_AT_BRIDGE": "0",
        })
        for d in ("home", "runtime"):
            os.makedirs(os.path.join(work, d), mode=0o700, exist_ok=True)
        self.two = two_screens_tool is not None
        if self.two:
            out = subprocess.run([two_screens_tool, "start", self.display] + list(screens or []),
                                 capture_output=True, text=True, env=self.env, timeout=60)
            if out.returncode != 0:
                raise Failure("the two-screen X server did not start: " + out.stderr)
            self.xorg_pid = int(out.stdout.split()[-1])
        else:
            size = (screens or ["1920x1080"])[0]
            p = subprocess.Popen(["Xvfb", self.display, "-screen", "0", size + "x24", "-nolisten", "tcp"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            self.procs.append(p)
            self.xorg_pid = None
        self._wait(lambda: subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0,
                   20, "the X server")
        # A session bus of the desk's own; the accessibility bus starts on it when asked for.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=self.env,
                               start_new_session=True)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        session = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        addr = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
        self.a11y = dbus.bus.BusConnection(str(addr))
        self.session = session

    # ---- waiting -----------------------------------------------------------------------------

    @staticmethod
    def _wait(cond, seconds, what):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                v = cond()
            except (dbus.DBusException, OSError):
                v = None
            if v:
                return v
            time.sleep(0.2)
        raise Failure(f"waited {seconds} s for {what}")

    def wait(self, cond, seconds, what):
        return self._wait(cond, seconds, what)

    # ---- the program's accessible windows ---------------------------------------------------

    def apps(self):
        root = Node(self.a11y, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        return root.children()

    def windows(self):
        """The program's top-level windows that show, of every running copy."""
        out = []
        for app in self.apps():
            try:
                for w in app.children():
                    if w.showing():
                        out.append(w)
            except dbus.DBusException:
                continue
        return out

    def window(self, name=None, match=None, seconds=20, roles=()):
        def look():
            for w in self.windows():
                label = w.label
                if (name is not None and label == name) or (match is not None and re.search(match, label)) or \
                        w.role in roles:
                    return w
            return None
        return self._wait(look, seconds, f"a window {name or match!r}")

    def window_keys(self):
        return {(w.name, w.path) for w in self.windows()}

    def new_window(self, before, seconds=10):
        """A window that was not showing when `before` was taken, or None."""
        try:
            return self._wait(lambda: next((w for w in self.windows() if (w.name, w.path) not in before), None),
                              seconds, "a new window")
        except Failure:
            return None

    def no_window(self, name=None, match=None, seconds=0.0):
        """True when no such window shows (checked again for `seconds`)."""
        end = time.monotonic() + seconds
        while True:
            for w in self.windows():
                label = w.label
                if (name is not None and label == name) or (match is not None and re.search(match, label)):
                    return False
            if time.monotonic() >= end:
                return True
            time.sleep(0.3)

    def control(self, win, role=None, name=None, match=None, seconds=10):
        return self._wait(lambda: (win.find(role, name, match) or [None])[0], seconds,
                          f"{role or 'a control'} {name or match!r} in {win!r}")

    def message_text(self, box):
        """What a message box says: its labels, joined."""
        return "\n".join(n.text() for n in box.find(role="label"))

    # ---- hands ---------------------------------------------------------------------------------

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True, timeout=20)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)

    def type(self, text):
        self.xdo("type", "--delay", "30", text)

    def click(self, node_or_xy, button=1, double=False):
        x, y = node_or_xy.centre() if isinstance(node_or_xy, Node) else node_or_xy
        self.xdo("mousemove", str(x), str(y))
        time.sleep(0.1)
        self.xdo("click", *(["--repeat", "2", "--delay", "80"] if double else []), str(button))

    def press(self, win, name, role="push button"):
        self.click(self.control(win, role, name))

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=False, capture_output=True,
                       timeout=60)

    # ---- the program -----------------------------------------------------------------------

    def start(self, folder, args=(), log=None):
        logf = open(log or os.path.join(self.work, "clwin.log"), "ab")
        p = subprocess.Popen([os.path.join(folder, "clwin"), *args], cwd=self.work, env=self.env, stdout=logf,
                             stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(p)
        return p

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        if self.xorg_pid:
            try:
                os.kill(self.xorg_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.procs = []


def kill9(proc):
    """A crash: the program and the browser helpers it started go at once."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


def program_copy(app_dir, into):
    """A complete installation: the program folder copied, so nothing in the build tree changes."""
    shutil.copytree(app_dir, into, symlinks=False)
    for leftover in ("win.mdb", "win.ini", "win.mdb.lock", "win.mdb-wal", "win.mdb-shm"):
        p = os.path.join(into, leftover)
        if os.path.exists(p):
            os.remove(p)
    shutil.copyfile(os.path.join(into, "ini.mdb"), os.path.join(into, "win.mdb"))
    return into


def sql(folder, statement, args=()):
    with sqlite3.connect(os.path.join(folder, "win.mdb"), timeout=10) as db:
        return db.execute(statement, args).fetchall()
