#!/usr/bin/env bash
# Runs the run window's tests that need two real screens: a laptop DUMMY0 and a projector DUMMY1
# on an X server of their own (tools/two-screens), which the tests unplug and plug again.
#   real-screens.sh <run_window executable> <two-screens script> [screenshot folder]
# Exits 77 (skipped) where no such server can be started: it needs root and the packages
# xserver-xorg-core, xserver-xorg-video-dummy and x11-xserver-utils (scripts/setup).
set -u
exe=$1; tool=$2; shots=${3:-}
if [ "$(id -u)" -ne 0 ] || ! command -v Xorg >/dev/null || ! command -v xrandr >/dev/null ||
   [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
  echo "real-screens: needs root, Xorg with the dummy driver and xrandr; skipped"
  exit 77
fi
# A display number nobody uses.
n=70
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
disp=":$n"
pid=$("$tool" start "$disp" 1280x800 1024x768) || { echo "real-screens: the X server did not start"; exit 1; }
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
DISPLAY=$disp QT_QPA_PLATFORM=xcb CLWIN_TWO_SCREENS="$tool" CLWIN_SHOTS="$shots" \
  "$exe" --gtest_filter='*RealScreens*:*ProjectorIsAskedFor*'
