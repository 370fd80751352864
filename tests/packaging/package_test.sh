#!/usr/bin/env bash
# The Debian package end to end: build it from the build tree, check what it holds and depends
# on, install it, start the installed program once under Xvfb until its main window shows, check
# that the data went to the per-user folder and not into the installation, and remove it again.
#
# As root with CI set (a fresh CI machine) the package goes into the system with dpkg -i;
# everywhere else into a private root with dpkg --root, leaving the machine as it was.
# Usage: package_test.sh <build folder>
set -euo pipefail
build="$(cd "$1" && pwd)"
export PATH="$PATH:/usr/sbin:/sbin" # dpkg wants ldconfig and friends on the PATH
work="$(mktemp -d)"
xvfb_pid="" app_pid="" in_system=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  # A test that failed half way leaves no package in the system.
  [ -n "$in_system" ] && dpkg-query -W clwin >/dev/null 2>&1 && command dpkg --purge clwin >/dev/null 2>&1
  rm -rf "$work"
  return 0
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. Build the package.
cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/pkg/clwin_*.deb)"
echo "package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"

# 2. What it holds and needs.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for need in libqt6core6 libqt6widgets6 libqt6network6 libqt6multimedia6 libqt6webenginewidgets6 \
            libqt6webenginecore6-bin libsqlite3-0 "libxlsxwriter[0-9]+" gstreamer1.0-plugins-good \
            gstreamer1.0-plugins-ugly gstreamer1.0-libav timgm6mb-soundfont fonts-noto-cjk; do
  grep -Eq "(^|[ ,|])$need( |,|$)" <<<"$depends" || fail "Depends lacks $need"
done
# Every dependency is a Debian package this machine knows and has installed.
for dep in $(tr ',' '\n' <<<"$depends" | sed 's/|.*//; s/(.*)//; s/ //g'); do
  dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q "install ok installed" || fail "dependency $dep is not installed here"
done
dpkg-deb -c "$deb" | awk '{print $6, $7, $8}' >"$work/contents"
for f in ./usr/lib/clwin/clwin ./usr/lib/clwin/liveupdate1.exe ./usr/lib/clwin/ini.mdb ./usr/lib/clwin/clwin.installed \
         ./usr/lib/clwin/bkimg.jpg ./usr/lib/clwin/bk.wav ./usr/lib/clwin/ok.wav ./usr/lib/clwin/bkimg/red.jpg \
         ./usr/lib/clwin/Magic/movetime.ini ./usr/lib/clwin/ruffle/ruffle.js \
         ./usr/share/applications/clwin.desktop ./usr/share/icons/hicolor/16x16/apps/clwin.png \
         ./usr/share/icons/hicolor/48x48/apps/clwin.png ./usr/share/icons/hicolor/256x256/apps/clwin.png; do
  grep -q "^$f\( \|$\)" "$work/contents" || fail "package lacks $f"
done
grep -q "^./usr/bin/clwin -> ../lib/clwin/clwin$" "$work/contents" || fail "no /usr/bin/clwin link"
if grep -Eq '/(win\.mdb|win\.ini)( |$)|/lib/clwin/[1-6]/' "$work/contents"; then fail "package holds data of a run"; fi
mkdir "$work/x" && dpkg-deb -x "$deb" "$work/x"
desktop-file-validate "$work/x/usr/share/applications/clwin.desktop" || fail "menu entry does not validate"
grep -q "^Name=澄朗文字抽奖软件$" "$work/x/usr/share/applications/clwin.desktop" || fail "menu entry name"

# 3. Install.
if [ "$(id -u)" -eq 0 ] && [ -n "${CI:-}" ] && ! dpkg-query -W clwin >/dev/null 2>&1; then
  root=""
  in_system=1
  dpkg() { command dpkg "$@"; }
  dpkg -i "$deb" >/dev/null 2>"$work/dpkg.log" || { cat "$work/dpkg.log"; fail "dpkg -i"; }
else
  root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  dpkg() { command dpkg --root="$root" --force-not-root --force-depends "$@"; }
  dpkg -i "$deb" >/dev/null 2>"$work/dpkg.log" || { cat "$work/dpkg.log"; fail "dpkg --root -i"; }
fi
installed="$root/usr/lib/clwin"
[ -x "$root/usr/bin/clwin" ] || fail "clwin not on the PATH of the installation"

# 4. Start the installed program once, as a user with a fresh home.
export HOME="$work/home" CLWIN_LOCK_DIR="$work/locks"
unset XDG_DATA_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME" "$CLWIN_LOCK_DIR"
# A display of its own, away from the low numbers that other virtual screens on this machine take.
display=$((200 + $$ % 500))
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { cat "$work/xvfb.log"; fail "Xvfb did not start on $DISPLAY"; }
export QT_QPA_PLATFORM=xcb GST_PLUGIN_FEATURE_RANK=fakeaudiosink:MAX
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
"$root/usr/bin/clwin" >"$work/clwin.log" 2>&1 &
app_pid=$!
shown=""
for _ in $(seq 600); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    cat "$work/clwin.log" "$work/xvfb.log"
    kill -0 "$xvfb_pid" 2>/dev/null || echo "Xvfb is gone" >&2
    ls -la /tmp/.X11-unix/ >&2
    fail "the installed program ended without a window"
  fi
  # The main window: class clwin, its fixed size, mapped.
  shown="$(xwininfo -root -tree 2>/dev/null | grep '("clwin" "clwin")  1021x720' | awk '{print $1}' | head -1 || true)"
  if [ -n "$shown" ] && xwininfo -id "$shown" | grep -q "Map State: IsViewable"; then break; fi
  shown=""
  sleep 0.1
done
[ -n "$shown" ] || { cat "$work/clwin.log"; fail "no main window within 60 s"; }
xprop -id "$shown" _NET_WM_NAME | grep -q '澄朗文字抽奖软件 V8.2' || fail "main window caption: $(xprop -id "$shown" _NET_WM_NAME)"
echo "main window shown: $shown"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""

# 5. The data is the user's, the installation untouched.
user="$HOME/.local/share/clwin"
for f in win.mdb ini.mdb 1 6 Magic/movetime.ini bkimg/red.jpg; do
  [ -e "$user/$f" ] || fail "per-user folder lacks $f"
done
[ "$(readlink "$user/ruffle")" = "$installed/ruffle" ] || [ "$(readlink -f "$user/ruffle")" = "$(readlink -f "$installed/ruffle")" ] ||
  fail "Flash player not linked: $(readlink "$user/ruffle")"
[ -w "$user/Magic/movetime.ini" ] || fail "movetime.ini not the user's own"
for f in win.mdb win.ini 1 ERRSQL tmp.htm; do
  [ ! -e "$installed/$f" ] || fail "the program wrote $f into the installation"
done

# 6. Remove cleanly.
dpkg --purge clwin >/dev/null 2>"$work/dpkg.log" || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
for f in "$root/usr/lib/clwin" "$root/usr/bin/clwin" "$root/usr/share/applications/clwin.desktop" \
         "$root/usr/share/icons/hicolor/48x48/apps/clwin.png"; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f left after removal"
done
if [ -n "$root" ]; then
  # Only dpkg's own records may stay.
  left="$(find "$root" -path "$root/var/lib/dpkg" -prune -o \( -type f -o -type l \) -print | head -5)"
  [ -z "$left" ] || fail "files left after removal: $left"
fi
echo "package installed, started and removed"
