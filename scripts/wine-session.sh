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
source "$(dirname "$0")/wine-env.sh"
wine_env "$build_dir/wine-prefix"

cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" >/dev/null 2>&1
  wait "${xvfb_pid:-}" 2>/dev/null || true
}
trap cleanup EXIT

start_virtual_display "$width" "$height" || exit 1

# A fresh prefix each run: Wine remembers the screen size in its prefix, and a
# prefix made without this display reports the wrong one.
rm -rf "$WINEPREFIX"
"$wineserver" -p >/dev/null 2>&1
prepare_wine_prefix
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d Y /f >/dev/null 2>&1

export TARNWICK_SCREEN="${width}x${height}"
"$@"
