#!/usr/bin/env bash
# Runs one command with a Wine session around it: a virtual X display
# (1920x1080), a fresh Wine prefix in the build tree and one wineserver for the
# whole run, all stopped again afterwards. Windowed programs under Wine hang
# without a display, so every Windows test runs inside this.
#
#   scripts/wine-session.sh <build-dir> <command...>
#
# TARNWICK_SESSION_WIDTH, _HEIGHT and _PREFIX give a test a session of its own
# on another screen (its own prefix: this one is removed at the start).
set -uo pipefail

build_dir=$(cd "$1" && pwd); shift
width=${TARNWICK_SESSION_WIDTH:-1920}
height=${TARNWICK_SESSION_HEIGHT:-1080}
source "$(dirname "$0")/wine-env.sh"
wine_env "${TARNWICK_SESSION_PREFIX:-$build_dir/wine-prefix}"
unset TARNWICK_SESSION_WIDTH TARNWICK_SESSION_HEIGHT TARNWICK_SESSION_PREFIX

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
