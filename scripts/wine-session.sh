#!/usr/bin/env bash
# Runs one command with a Wine session around it: a virtual X display
# (1920x1080), a fresh Wine prefix in the build tree and one wineserver for the
# whole run, all stopped again afterwards. Windowed programs under Wine hang
# without a display, so every Windows test runs inside this.
#
#   scripts/wine-session.sh <build-dir> <command...>
set -uo pipefail

build_dir=$(cd "$1" && pwd); shift
width=1920
height=1080
export WINEPREFIX="$build_dir/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install dialogs
export WINEARCH=win64
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

# A free display number.
display=90
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"

cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" >/dev/null 2>&1 || true
  wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 1 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xdpyinfo >/dev/null 2>&1; then
  echo "wine-session: the virtual display :$display did not start" >&2
  exit 1
fi

# A fresh prefix each run: Wine remembers the screen size in its prefix, and a
# prefix made without this display reports the wrong one.
rm -rf "$WINEPREFIX"
"$wineserver" -p >/dev/null 2>&1
"$wine" wineboot -i >/dev/null 2>&1
# Wine draws the window frames itself, so title bars show in screenshots.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d Y /f >/dev/null 2>&1

export TARNWICK_SCREEN="${width}x${height}"
"$@"
